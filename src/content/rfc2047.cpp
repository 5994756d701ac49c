/*
 * Decodes RFC 2047 encoded words in header values and writes Q-encoded words for outgoing ones.
 * decodeWords scans for "=?", parseWord checks one word and decodes its payload with decodeQ or
 * decodeB, and bytes of consecutive words wait in a pending buffer until a charset change, a
 * stateful charset or plain text makes ToUnicode convert them. The Text parameter lets one scan
 * serve a QStringView or a QByteArrayView, at() giving each position as a UTF-16 unit.
 */
#include "content/rfc2047.h"

#include "content/charset.h"

#include <type_traits>

namespace vantor {

namespace {

struct EncodedWord {
    qsizetype end = 0;   // index after "?="
    QByteArray charset;  // without an RFC 2231 language suffix
    QByteArray bytes;    // decoded octets
};

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

template <typename Text>
char16_t at(const Text &text, qsizetype i)
{
    // Bytes are widened as unsigned, so 0x80 to 0xFF read as 128 to 255 and fail parseWord's
    // printable-ASCII test just as non-ASCII characters do.
    if constexpr (std::is_same_v<Text, QStringView>)
        return text[i].unicode();
    else
        return char16_t(static_cast<unsigned char>(text[i]));
}

// Every other character is copied as one byte, since parseWord passes only printable ASCII. An "="
// without two hex digits inside the range stays: "=4" at the end stays "=4", "=41" gives byte
// 0x41. Never fails.
template <typename Text>
bool decodeQ(const Text &text, qsizetype from, qsizetype to, QByteArray &out)
{
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = at(text, i);
        if (c == u'_') {
            out.append(' ');
        } else if (c == u'=') {
            const int hi = i + 1 < to ? hexValue(at(text, i + 1)) : -1;
            const int lo = i + 2 < to ? hexValue(at(text, i + 2)) : -1;
            if (hi >= 0 && lo >= 0) {
                out.append(char((hi << 4) | lo));
                i += 2;
            } else {
                out.append('=');
            }
        } else {
            out.append(char(c));
        }
    }
    return true;
}

template <typename Text>
bool decodeB(const Text &text, qsizetype from, qsizetype to, QByteArray &out)
{
    // Padding only at the end; missing padding is tolerated, anything outside
    // the alphabet is not.
    qsizetype end = to;
    int padding = 0;
    // At most two trailing "=" count as padding. Example: "QQ==" leaves 2 data characters and 2 +
    // 2 = 4 passes; "QQ=" gives 3 and fails; "QQ" without padding passes.
    while (end > from && at(text, end - 1) == u'=' && padding < 2) {
        --end;
        ++padding;
    }
    const qsizetype len = end - from;
    if (len % 4 == 1)
        return false;
    if (padding > 0 && (len + padding) % 4 != 0)
        return false;
    out.reserve(len * 3 / 4);
    quint32 bits = 0;
    int bitCount = 0;
    for (qsizetype i = from; i < end; ++i) {
        const int v = base64Value(at(text, i));
        if (v < 0)
            return false;
        // bits may overflow, but only its low bitCount + 8 bits are read and bitCount drops below
        // 8 after each byte, so older bits never matter. Two characters give 12 bits: one byte, 4
        // bits unused.
        bits = (bits << 6) | quint32(v);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out.append(char((bits >> bitCount) & 0xFF));
        }
    }
    return true;
}

// Parses an encoded word starting at pos ("=?" there). Only printable ASCII
// may appear inside a word, so the scan stops at the first blank or control.
template <typename Text>
bool parseWord(const Text &text, qsizetype pos, EncodedWord *word)
{
    const qsizetype n = text.size();
    // The charset label runs to the first "?" and must be 1 to 65 printable ASCII characters; then
    // Q or B in either case and "?"; the payload runs to the next "?", which must be followed by
    // "=". Any failure returns false leaving *word untouched.
    qsizetype i = pos + 2;
    const qsizetype charsetStart = i;
    while (i < n && at(text, i) != u'?') {
        const char16_t c = at(text, i);
        if (c <= 0x20 || c >= 0x7F || i - charsetStart > 64)
            return false;
        ++i;
    }
    if (i >= n || i == charsetStart)
        return false;
    const qsizetype charsetEnd = i;
    ++i; // '?'
    if (i + 1 >= n || at(text, i + 1) != u'?')
        return false;
    const char16_t enc = at(text, i);
    const bool q = enc == u'Q' || enc == u'q';
    const bool b = enc == u'B' || enc == u'b';
    if (!q && !b)
        return false;
    i += 2;
    const qsizetype textStart = i;
    while (i < n && at(text, i) != u'?') {
        const char16_t c = at(text, i);
        if (c <= 0x20 || c >= 0x7F)
            return false;
        ++i;
    }
    if (i + 1 >= n || at(text, i + 1) != u'=')
        return false;
    const qsizetype textEnd = i;
    QByteArray bytes;
    if (q ? !decodeQ(text, textStart, textEnd, bytes) : !decodeB(text, textStart, textEnd, bytes))
        return false;
    QByteArray charset;
    charset.reserve(charsetEnd - charsetStart);
    // The label is cut at "*", so "utf-8*en" is looked up as "utf-8".
    for (qsizetype k = charsetStart; k < charsetEnd; ++k) {
        const char16_t c = at(text, k);
        if (c == u'*')
            break;
        charset.append(char(c));
    }
    word->end = i + 2;
    word->charset = charset;
    word->bytes = bytes;
    return true;
}

// An empty range counts too, so two words with nothing between them are joined.
template <typename Text>
bool onlyFoldingWhitespace(const Text &text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = at(text, i);
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    }
    return true;
}

template <typename Text, typename AppendPlain>
QString decodeWords(const Text &text, AppendPlain appendPlain)
{
    // segStart marks the first character not yet copied; plain text is copied only when a word or
    // the end arrives. Example: "Re:=?a?Q?x?= =?a?Q?y?= ok" copies "Re:", drops the blank,
    // converts the bytes "xy" in one call, then copies " ok".
    QString out;
    out.reserve(text.size());
    QByteArray pending;
    QByteArray pendingCharset;
    int pendingId = CharsetISO8859_1;
    bool pendingJoinable = true;
    auto flush = [&] {
        if (!pending.isEmpty())
            out += ToUnicode(pending, pendingId);
        pending.clear();
    };
    const qsizetype n = text.size();
    qsizetype segStart = 0;
    qsizetype i = 0;
    bool afterWord = false;
    while (i + 1 < n) {
        if (!(at(text, i) == u'=' && at(text, i + 1) == u'?')) {
            ++i;
            continue;
        }
        EncodedWord word;
        // A broken word is passed over one character at a time, so its "=?" stays in the gap; that
        // gap is then not whitespace only and is copied even though afterWord is set.
        if (!parseWord(text, i, &word)) {
            ++i;
            continue;
        }
        // Whitespace between two words is dropped; anything else flushes the pending bytes first
        // so text order is kept.
        if (!(afterWord && onlyFoldingWhitespace(text, segStart, i))) {
            flush();
            appendPlain(out, segStart, i);
        }
        // Bytes of adjacent words are joined so a multi-byte character split
        // between them survives. A stateful charset (ISO-2022-JP, UTF-7)
        // cannot be joined: each word ends in its initial state, and the
        // escape at its end directly followed by the next word's escape is
        // no valid text for the converter. Such words are converted one by one.
        const bool sameCharset = !pendingCharset.isNull() && pendingCharset.compare(word.charset, Qt::CaseInsensitive) == 0;
        // Charsets are compared by label ignoring case, not by ID; pendingCharset is null before
        // the first word, so the first word always takes the branch below.
        if (!pending.isEmpty() && (!sameCharset || !pendingJoinable))
            flush();
        if (!sameCharset) {
            pendingCharset = word.charset;
            pendingId = CharsetFromLabel(QByteArrayView(word.charset));
            pendingJoinable = IsAsciiCompatible(pendingId);
        }
        pending += word.bytes;
        afterWord = true;
        segStart = i = word.end;
    }
    flush();
    appendPlain(out, segStart, n);
    return out;
}

} // namespace

QString DecodeHeaderText(QStringView text)
{
    if (!text.contains(u"=?"))
        return text.toString();
    return decodeWords(text, [&text](QString &out, qsizetype from, qsizetype to) {
        out += text.sliced(from, to - from);
    });
}

QString DecodeHeaderText(const QString &text)
{
    if (!text.contains(u"=?"))
        return text;
    return DecodeHeaderText(QStringView(text));
}

QString DecodeHeaderBytes(QByteArrayView raw, int charset)
{
    const bool readInCharset = IsAsciiCompatible(charset);
    auto plain = [&](QByteArrayView bytes) {
        return readInCharset ? ToUnicode(bytes, charset) : DecodeUnlabelled(bytes);
    };
    if (!raw.contains("=?"))
        return plain(raw);
    return decodeWords(raw, [&](QString &out, qsizetype from, qsizetype to) {
        if (to > from)
            out += plain(raw.sliced(from, to - from));
    });
}

QByteArray EncodeHeaderQ(QStringView text, int charset)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray prefix = "=?" + CharsetName(charset).toLatin1() + "?Q?";
    // The 75 covers prefix, payload and the closing "?=": with a 10-character prefix such as
    // "=?UTF-8?Q?" a word holds 63 payload characters.
    const qsizetype maxWord = 75;
    QByteArray out;
    QByteArray word;
    auto closeWord = [&] {
        if (word.isEmpty())
            return;
        if (!out.isEmpty())
            out.append(' ');
        out += prefix + word + "?=";
        word.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        // One character at a time, so a word never ends inside a character.
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QByteArray bytes = FromUnicode(text.sliced(i, len), charset);
        QByteArray piece;
        for (const char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            // Only letters, digits and !*+-/ stay literal; "_", "=", "?" and all other bytes
            // become =XX, since "_" stands for a blank and "?=" ends a word.
            if (c == ' ')
                piece.append('_');
            else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!'
                     || c == '*' || c == '+' || c == '-' || c == '/')
                piece.append(ch);
            else {
                piece.append('=');
                piece.append(hex[c >> 4]);
                piece.append(hex[c & 0xF]);
            }
        }
        // An overflowing piece closes the current word and starts the next; an empty word is not
        // closed, so a piece always goes in.
        if (prefix.size() + word.size() + piece.size() + 2 > maxWord)
            closeWord();
        word += piece;
        i += len;
    }
    closeWord();
    return out;
}

} // namespace vantor
