#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <stdexcept>

namespace vantor {

// Raised by the uuencoder and uudecoder with one of their fixed texts
// ("Empty source stream", "No begin line").
class EUUCode : public std::runtime_error {
public:
    explicit EUUCode(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Writes a complete uuencoded file: "begin 644 name" ("444" for a read-only
// file), lines of 45 bytes, the zero-length line "`" and "end". Lines end
// with CR LF. An empty source raises "Empty source stream".
void UUEncode(QIODevice &source, QIODevice &target, const QString &fileName, bool readOnly = false);
// The same for a file on disk; the mode follows the file's write permission.
void UUEncodeFile(const QString &path, QIODevice &target, const QString &fileName);

// Decodes the first uuencoded block of the source into the target: lines up
// to the first one containing "begin" are skipped, data lines follow until
// an "end" line or a line of length 0; lines that cannot be data (characters
// outside the alphabet, far too short for their count) are passed over. Returns the mode of the begin line
// (its characters 7 to 9, e.g. "644"); when the target is a file and the mode
// is "444" the file is made read-only. onDecode receives the percentage of
// the source read after each line. Raises "Empty source stream" for an empty
// source and "No begin line" when there is none.
QByteArray UUDecode(QIODevice &source, QIODevice &target, const std::function<void(int)> &onDecode = {});

} // namespace vantor
