/*
 * Conversions for the two charsets that are handled without ICU's own converters. CP895 uses a
 * 256-entry table that is built once on first use and shared by both directions. Its lower half is
 * ASCII, 0x80 to 0xAF come from kKamenicky, and the rest comes from converting those bytes with
 * ICU's code page 437. Modified UTF-7 is coded by hand as modified base64 of UTF-16 units. Apart
 * from the shared table, every function is independent and keeps no state.
 */
#include "content/charset_tables.h"

#include <QHash>

#include <unicode/ucnv.h>

#include <array>

namespace vantor {

namespace {

// 0x80 to 0xAF; the rest of the upper half is code page 437.
constexpr char16_t kKamenicky[48] = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D, // 80
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1, // 88
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA, // 90
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4, // A0
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB, // A8
};

struct Cp895Table {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;

    Cp895Table()
    {
        for (int b = 0; b < 0x80; ++b)
            toUnicode[size_t(b)] = char16_t(b);
        for (int b = 0x80; b < 0xB0; ++b)
            toUnicode[size_t(b)] = kKamenicky[b - 0x80];
        // Box drawing and the Greek/maths block come from ICU's code page 437.
        char high[0x50];
        for (int b = 0xB0; b <= 0xFF; ++b)
            high[b - 0xB0] = char(b);
        UChar out[0x50 * 2];
        UErrorCode err = U_ZERO_ERROR;
        // If the converter cannot be opened, or it does not return exactly 0x50 units, every byte
        // from 0xB0 up maps to U+FFFD instead.
        UConverter *conv = ucnv_open("ibm-437", &err);
        int32_t len = 0;
        if (conv && U_SUCCESS(err))
            len = ucnv_toUChars(conv, out, int32_t(sizeof(out) / sizeof(out[0])), high, 0x50, &err);
        if (conv)
            ucnv_close(conv);
        for (int b = 0xB0; b <= 0xFF; ++b)
            toUnicode[size_t(b)] = (U_SUCCESS(err) && len == 0x50) ? char16_t(out[b - 0xB0]) : char16_t(0xFFFD);
        // The table is filled from 0xFF down, and QHash::insert replaces an existing key, so the
        // lowest byte for a character is the one kept. For example, if 0xB0 to 0xFF are all
        // U+FFFD, then U+FFFD maps back to 0xB0.
        for (int b = 0xFF; b >= 0; --b)
            fromUnicode.insert(toUnicode[size_t(b)], static_cast<unsigned char>(b));
    }
};

const Cp895Table &cp895()
{
    // A function-local static: C++ runs the constructor once, on the first call, even if several
    // threads reach it at the same time.
    static const Cp895Table table;
    return table;
}

constexpr char kMBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

// The inverse of kMBase64. Any other byte gives -1, which ends a shifted run in
// ModifiedUtf7ToUnicode.
int mBase64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

} // namespace

QString Cp895ToUnicode(QByteArrayView bytes)
{
    const Cp895Table &t = cp895();
    // One UTF-16 unit per byte, so the result has exactly as many characters as the input has
    // bytes.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return out;
}

QByteArray UnicodeToCp895(QStringView text)
{
    const Cp895Table &t = cp895();
    QByteArray out;
    out.reserve(text.size());
    // Works per UTF-16 unit. Any unit without a byte in the table, including each half of a
    // surrogate pair, becomes '?'.
    for (const QChar c : text) {
        const auto found = t.fromUnicode.constFind(c.unicode());
        out.append(found != t.fromUnicode.constEnd() ? char(found.value()) : '?');
    }
    return out;
}

QString ModifiedUtf7ToUnicode(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c != '&') {
            // Outside a shift each byte becomes the code point of the same value, so 0x80 to 0xFF
            // become U+0080 to U+00FF.
            out.append(QChar(char16_t(static_cast<unsigned char>(c))));
            ++i;
            continue;
        }
        ++i;
        if (i < n && bytes[i] == '-') {
            out.append(u'&');
            ++i;
            continue;
        }
        // A shifted run: modified base64 of UTF-16, up to "-".
        quint32 bits = 0;
        int bitCount = 0;
        while (i < n) {
            const int v = mBase64Value(bytes[i]);
            if (v < 0)
                break;
            // Six bits per character, and a unit is emitted once 16 are pending. Example "&AOk-":
            // A=0, O=14 and k=36 leave 932 in 18 bits, and 932>>2 is 0xE9 "é". The 2 leftover bits
            // are dropped.
            bits = (bits << 6) | quint32(v);
            bitCount += 6;
            if (bitCount >= 16) {
                bitCount -= 16;
                out.append(QChar(char16_t((bits >> bitCount) & 0xFFFF)));
            }
            ++i;
        }
        // Only "-" is consumed as the end of a run. Any other stopping byte is read again as a
        // literal by the outer loop.
        if (i < n && bytes[i] == '-')
            ++i;
    }
    return out;
}

QByteArray UnicodeToModifiedUtf7(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t u = text[i].unicode();
        // This test comes before the printable range because "&" (0x26) is printable and would
        // otherwise be copied as a literal.
        if (u == u'&') {
            out.append("&-");
            ++i;
            continue;
        }
        if (u >= 0x20 && u <= 0x7E) {
            out.append(char(u));
            ++i;
            continue;
        }
        out.append('&');
        quint32 bits = 0;
        int bitCount = 0;
        while (i < n) {
            const char16_t w = text[i].unicode();
            if (w >= 0x20 && w <= 0x7E)
                break;
            bits = (bits << 16) | w;
            bitCount += 16;
            // At most 5 bits stay pending between units, so after adding 16 more the accumulator
            // never holds more than 21 bits.
            while (bitCount >= 6) {
                bitCount -= 6;
                out.append(kMBase64[(bits >> bitCount) & 0x3F]);
            }
            ++i;
        }
        // Pads the last partial group with zero bits. "é" (0xE9) gives groups 0 and 14, then 4
        // bits padded to 36, written "&AOk-".
        if (bitCount > 0)
            out.append(kMBase64[(bits << (6 - bitCount)) & 0x3F]);
        out.append('-');
    }
    return out;
}

} // namespace vantor
