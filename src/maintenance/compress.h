#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vantor {

// One zip archive, written or read as a whole. Every failure of the zip layer
// is caught here and becomes a false result; nothing throws.
//
// Entries are stored under their bare file names and extracted under their
// bare file names only: a folder part in an entry name ("../x", "a/b\\c") is
// dropped, so an archive cannot place a file outside the target folder.
class TCompress {
public:
    // Percent done over the whole operation, 0 to 100.
    using ProgressCallback = std::function<void(int percent)>;

    explicit TCompress(const QString &archivePath);

    const QString &ArchivePath() const { return m_path; }
    void SetProgress(ProgressCallback callback) { m_progress = std::move(callback); }

    // Writes the archive anew from the listed files. An item whose file name
    // holds "*", "?" or "[" is a pattern over its folder (letter case
    // ignored) and stands for every matching file; a listed file that does
    // not exist is skipped. The old archive is replaced only when the new one
    // was written completely. True when at least one file was stored.
    bool Compress(const QStringList &filesOrPatterns);

    // Extracts every entry into the folder, overwriting existing files. True
    // when at least one file was extracted and no entry failed.
    bool ExtractAll(const QString &folder);
    // Extracts only the entries whose bare name is fileName (letter case
    // ignored). True when one was extracted.
    bool ExtractFile(const QString &fileName, const QString &folder);
    // The backup marker "backup.ini".
    bool ExtractMarker(const QString &folder);

    // Bare names of the files the last extraction wrote, in archive order
    // (each name once), or stored by the last compression.
    const QStringList &Files() const { return m_files; }
    // What went wrong in the last operation (for the debug log).
    const QString &ErrorText() const { return m_error; }

private:
    bool extract(const QString &folder, const QString &onlyName);
    void report(int percent);

    QString m_path;
    ProgressCallback m_progress;
    QStringList m_files;
    QString m_error;
    int m_lastPercent = -1;
};

// The file name an entry is extracted under: the part after the last "/" or
// "\"; empty when nothing usable is left ("dir/", "..").
QString BareEntryName(const QString &entryName);

} // namespace vantor
