#include "content/uuencode.h"

#include "base/utils.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

namespace vantor {

namespace {

constexpr qint64 kBytesPerLine = 45;
constexpr qsizetype kMaxLine = 80;

inline char Sixbit(unsigned v)
{
    v &= 63U;
    return v == 0 ? '`' : char(v + 32);
}

inline unsigned Value(const QByteArray &line, qsizetype i)
{
    // Characters past the end of a short line read as zero.
    return i < line.size() ? (unsigned(static_cast<unsigned char>(line.at(i))) - 32U) & 63U : 0U;
}

// A source that cannot be read counts as empty, as a missing file does.
bool IsEmptySource(const QIODevice &source)
{
    return !source.isReadable() || (!source.isSequential() && source.size() == 0);
}

// Encoders put separator lines between the parts of a post ("_=_ Part 002
// of 005 ..."), and joined articles carry stray text. Such a line is not
// data: it holds characters outside the uuencode alphabet, or is far too
// short for the count its first character claims. Up to two missing
// characters are forgiven, as some transports strip trailing blanks.
bool IsDataLine(const QByteArray &line, unsigned count)
{
    for (qsizetype i = 1; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line.at(i));
        if (c < 32 || c > 96)
            return false;
    }
    const qsizetype need = qsizetype((count + 2) / 3 * 4);
    return line.size() - 1 >= need - 2;
}

} // namespace

void UUEncode(QIODevice &source, QIODevice &target, const QString &fileName, bool readOnly)
{
    if (IsEmptySource(source))
        throw EUUCode(QStringLiteral("Empty source stream"));
    QByteArray out = "begin " + QByteArray(readOnly ? "444 " : "644 ") + fileName.toUtf8() + "\r\n";
    char in[kBytesPerLine + 2];
    for (;;) {
        const qint64 n = source.read(in, kBytesPerLine);
        const qint64 got = n < 0 ? 0 : n;
        // Pad the last group so every group has three bytes to take from.
        in[got] = in[got + 1] = 0;
        out += Sixbit(unsigned(got));
        for (qint64 i = 0; i < got; i += 3) {
            const auto a = static_cast<unsigned char>(in[i]);
            const auto b = static_cast<unsigned char>(in[i + 1]);
            const auto c = static_cast<unsigned char>(in[i + 2]);
            out += Sixbit(a >> 2);
            out += Sixbit(((a << 4) | (b >> 4)) & 63U);
            out += Sixbit(((b << 2) | (c >> 6)) & 63U);
            out += Sixbit(c & 63U);
        }
        out += "\r\n";
        if (out.size() > 65536) {
            target.write(out);
            out.clear();
        }
        if (got == 0)
            break;
    }
    out += "end\r\n";
    target.write(out);
}

void UUEncodeFile(const QString &path, QIODevice &target, const QString &fileName)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw EUUCode(QStringLiteral("Empty source stream"));
    UUEncode(source, target, fileName, !QFileInfo(path).isWritable());
}

QByteArray UUDecode(QIODevice &source, QIODevice &target, const std::function<void(int)> &onDecode)
{
    const qint64 total = source.size();
    if (IsEmptySource(source))
        throw EUUCode(QStringLiteral("Empty source stream"));
    bool begun = false;
    QByteArray mode;
    qint64 read = 0;
    QByteArray out;
    while (!source.atEnd()) {
        QByteArray line = source.readLine();
        if (line.isEmpty())
            break;
        read += line.size();
        while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
            line.chop(1);
        line.replace('\r', QByteArray());
        line.truncate(kMaxLine);
        if (onDecode)
            onDecode(PercentOf(total, read));
        if (!begun) {
            if (line.contains("begin")) {
                begun = true;
                mode = line.mid(6, 3);
            }
            continue;
        }
        if (line.startsWith("end"))
            break;
        if (line.isEmpty())
            continue;
        const unsigned count = Value(line, 0);
        if (count == 0)
            break;
        if (!IsDataLine(line, count))
            continue;
        unsigned written = 0;
        for (qsizetype i = 1; written < count; i += 4) {
            const unsigned a = Value(line, i), b = Value(line, i + 1), c = Value(line, i + 2), d = Value(line, i + 3);
            const unsigned char bytes[3] = {static_cast<unsigned char>((a << 2) | (b >> 4)),
                                            static_cast<unsigned char>((b << 4) | (c >> 2)),
                                            static_cast<unsigned char>((c << 6) | d)};
            for (int k = 0; k < 3 && written < count; ++k, ++written)
                out += char(bytes[k]);
        }
        if (out.size() > 65536) {
            target.write(out);
            out.clear();
        }
    }
    target.write(out);
    if (!begun)
        throw EUUCode(QStringLiteral("No begin line"));
    if (mode == "444") {
        if (auto *file = qobject_cast<QFileDevice *>(&target))
            file->setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return mode;
}

} // namespace vantor
