#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace vantor {

// Raised by the yEnc encoder with one of its fixed texts.
class EyEncoder : public std::runtime_error {
public:
    explicit EyEncoder(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Puts a part number into a file name pattern: the last "%d" directive (with
// an optional flag "0", width and ".precision", e.g. "%.3d") receives the
// number, "%%" stands for "%". Nothing else in the name is interpreted, so a
// folder name holding "%s" is harmless.
QString FormatPartFileName(const QString &pattern, qint64 part);

// Encodes in[0..n) as yEnc data lines of lineLength characters, continuing a
// line that already holds `column` characters. Returns the bytes written to
// out, which needs room for YencEncodeBound(n, lineLength) bytes.
std::size_t EncodeYencData(const unsigned char *in, std::size_t n, unsigned char *out, int lineLength,
                           int &column);
constexpr std::size_t YencEncodeBound(std::size_t n, int lineLength)
{
    const std::size_t l = lineLength > 0 ? std::size_t(lineLength) : 1;
    return 2 * n + 2 * (2 * n / l + 1) + 32;
}

// Writes a file in yEnc encoding, as one output file or as numbered part
// files of PartSize input bytes each. Setting Active runs the whole encoding
// on the calling thread.
class TyEncoder {
public:
    QString InputFilename;
    QString OutputFilename; // in multi-part mode a pattern for FormatPartFileName
    int LineLength = 128;
    bool MultiPart = false;
    qint64 PartSize = 0;
    bool EncodeToInputFolder = false;

    bool Active() const { return m_active; }
    void SetActive(bool active); // true runs the encoding; throws EyEncoder

    std::function<void(int percent, bool &abort)> OnProgress;
    std::function<void(const QString &inputName)> OnStartFileEncode;
    std::function<void(const QString &inputName)> OnDoneFileEncode;
    std::function<void(const QString &outputName, qint64 part)> OnStartPartEncode;
    std::function<void(const QString &outputName, qint64 part)> OnDonePartEncode;

    static constexpr qint64 kBlockSize = 0x200000;
    static constexpr qint64 kProgressStep = 150000;

private:
    void Run();
    bool m_active = false;
};

} // namespace vantor
