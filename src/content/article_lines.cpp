/*
 * Splits article text into lines, trims them, finds where the header block ends, joins lines back
 * with CR LF and compares ASCII text without regard to letter case. The byte SplitLines scans with
 * memchr, while the QStringView form goes through a generic character loop; both return views into
 * the caller's text, so that text must outlive the list. HeaderEndLine and BodyStartLine both work
 * on such a split list, and JoinLines turns a slice of it back into bytes. Letter case is folded
 * for a to z only.
 */
#include "content/article_lines.h"

#include <cstring>

namespace vantor {

namespace {

// A CR LF pair is one break, and a lone CR or a lone LF is one break each. For example,
// "a\r\nb\rc\n" gives "a", "b" and "c".
template <typename View, typename Char>
QList<View> splitLinesImpl(View text)
{
    QList<View> lines;
    const qsizetype n = text.size();
    const Char *d = text.data();
    // Bodies are mostly 60-80 character lines; reserving avoids most regrowth.
    lines.reserve(n / 48 + 1);
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const Char c = d[i];
        if (c == Char(u'\n') || c == Char(u'\r')) {
            lines.append(View(d + start, i - start));
            // Steps over the LF of a CR LF pair so that it does not end a second, empty line.
            if (c == Char(u'\r') && i + 1 < n && d[i + 1] == Char(u'\n'))
                ++i;
            ++i;
            start = i;
            continue;
        }
        ++i;
    }
    // A last line without a break is kept; after a final break start equals n and nothing is
    // added.
    if (start < n)
        lines.append(View(d + start, n - start));
    return lines;
}


// Bytes of 0x80 and above pass unchanged whatever the locale.
inline char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

QList<QByteArrayView> SplitLines(QByteArrayView text)
{
    // A plain loop over memchr-found line ends is the fast path: article
    // bodies are long and nearly every line ends in CR LF.
    QList<QByteArrayView> lines;
    const qsizetype n = text.size();
    const char *d = text.data();
    lines.reserve(n / 48 + 1);
    qsizetype start = 0;
    while (start < n) {
        const void *lf = std::memchr(d + start, '\n', size_t(n - start));
        // With no LF left, the rest of the text up to n is the stretch.
        const qsizetype lfPos = lf ? static_cast<const char *>(lf) - d : n;
        // A lone CR inside the stretch also ends a line.
        const void *cr = std::memchr(d + start, '\r', size_t(lfPos - start));
        if (cr) {
            const qsizetype crPos = static_cast<const char *>(cr) - d;
            lines.append(QByteArrayView(d + start, crPos - start));
            start = (crPos + 1 < n && d[crPos + 1] == '\n') ? crPos + 2 : crPos + 1;
            continue;
        }
        lines.append(QByteArrayView(d + start, lfPos - start));
        // When the text ends in LF, start becomes n and the loop ends without an empty line.
        start = lfPos + 1;
    }
    return lines;
}

QList<QStringView> SplitLines(QStringView text)
{
    return splitLinesImpl<QStringView, QChar>(text);
}

QByteArrayView TrimmedLine(QByteArrayView line)
{
    qsizetype b = 0;
    qsizetype e = line.size();
    // The unsigned cast keeps bytes of 0x80 and above from counting as negative and being trimmed.
    while (b < e && static_cast<unsigned char>(line[b]) <= 32u)
        ++b;
    while (e > b && static_cast<unsigned char>(line[e - 1]) <= 32u)
        --e;
    return line.sliced(b, e - b);
}

QStringView TrimmedLine(QStringView line)
{
    qsizetype b = 0;
    qsizetype e = line.size();
    // Non-ASCII white space, such as U+00A0, stays.
    while (b < e && line[b].unicode() <= 32u)
        ++b;
    while (e > b && line[e - 1].unicode() <= 32u)
        --e;
    return line.sliced(b, e - b);
}

qsizetype HeaderEndLine(const QList<QByteArrayView> &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line of blanks or control characters counts as blank, not just an empty line.
        if (IsBlankLine(lines[i]))
            return i;
    }
    return lines.size();
}

qsizetype BodyStartLine(const QList<QByteArrayView> &lines)
{
    const qsizetype end = HeaderEndLine(lines);
    // Example: for "A: 1", "" and "x", the end is 1 and the body starts at 2.
    return end < lines.size() ? end + 1 : 0;
}

QByteArray JoinLines(const QList<QByteArrayView> &lines, qsizetype from, qsizetype to)
{
    // Out-of-range bounds are clamped; from at or past to gives an empty result.
    if (from < 0)
        from = 0;
    if (to > lines.size())
        to = lines.size();
    qsizetype total = 0;
    // The exact size is summed first so that the output is allocated once.
    for (qsizetype i = from; i < to; ++i)
        total += lines[i].size() + 2;
    QByteArray out;
    out.reserve(total);
    for (qsizetype i = from; i < to; ++i) {
        out.append(lines[i]);
        out.append("\r\n", 2);
    }
    return out;
}

bool StartsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (upperAscii(text[i]) != upperAscii(prefix[i]))
            return false;
    }
    return true;
}

qsizetype IndexOfNoCase(QByteArrayView text, QByteArrayView needle, qsizetype from)
{
    const qsizetype n = text.size();
    const qsizetype m = needle.size();
    // An empty needle is found at from when from lies within the text.
    if (m == 0)
        return from <= n ? from : -1;
    const char first = upperAscii(needle[0]);
    // The scan stops once fewer than m bytes remain.
    for (qsizetype i = from; i + m <= n; ++i) {
        if (upperAscii(text[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < m && upperAscii(text[i + k]) == upperAscii(needle[k]))
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

bool HasEightBitOrNul(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c >= 0x80 || c == 0)
            return true;
    }
    return false;
}

} // namespace vantor
