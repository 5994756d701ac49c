#include "content/quoted_printable.h"

#include <QList>

#include <cstring>

namespace vantor {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

namespace {

void decodeInto(QByteArray &out, QByteArrayView line, bool *softBreak)
{
    // Blanks at the end of an encoded line were added on the way (RFC 2045),
    // so "=" followed only by blanks is still a soft line break.
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
        --n;
    const char *d = line.data();
    bool soft = false;
    qsizetype i = 0;
    while (i < n) {
        // Copy the run up to the next "=" in one go; most text has few.
        const void *eq = std::memchr(d + i, '=', size_t(n - i));
        const qsizetype pos = eq ? static_cast<const char *>(eq) - d : n;
        out.append(d + i, pos - i);
        i = pos;
        if (i >= n)
            break;
        if (i == n - 1) {
            soft = true;
            break;
        }
        const int hi = HexDigitValue(d[i + 1]);
        const int lo = i + 2 < n ? HexDigitValue(d[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
            out.append(char((hi << 4) | lo));
            i += 3;
        } else {
            out.append('=');
            ++i;
        }
    }
    if (softBreak)
        *softBreak = soft;
}

} // namespace

QByteArray DecodeQuotedPrintableLine(QByteArrayView line, bool *softBreak)
{
    QByteArray out;
    out.reserve(line.size());
    decodeInto(out, line, softBreak);
    return out;
}

QByteArray DecodeQuotedPrintableLines(const QList<QByteArrayView> &lines)
{
    qsizetype total = 0;
    for (const QByteArrayView &l : lines)
        total += l.size() + 2;
    QByteArray out;
    out.reserve(total);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool soft = false;
        decodeInto(out, lines[i], &soft);
        // A soft break on the last line has nothing to join; end the line.
        if (!soft || i + 1 == lines.size())
            out.append("\r\n", 2);
    }
    return out;
}

QByteArray EncodeQuotedPrintableLine(QByteArrayView line)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(line.size() + line.size() / 4);
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '=' || c < 32 || c >= 127) {
            out.append('=');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

} // namespace vantor
