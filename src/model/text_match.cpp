#include "model/text_match.h"

namespace vantor {

namespace {

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// The code point at i, and how many UTF-16 units it takes.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype &units)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    units = 1;
    return c.unicode();
}

} // namespace

TWildcardMask::TWildcardMask(QStringView mask)
{
    qsizetype i = 0;
    qsizetype units = 0;
    while (i < mask.size()) {
        const char32_t c = codePointAt(mask, i, units);
        i += units;
        Token t;
        if (c == '*') {
            // Runs of stars are one star; keeping them apart only slows matching.
            if (!m_tokens.isEmpty() && m_tokens.last().kind == Token::AnyRun)
                continue;
            t.kind = Token::AnyRun;
        } else if (c == '?') {
            t.kind = Token::AnyOne;
        } else if (c == '[') {
            t.kind = Token::Set;
            if (i < mask.size() && mask[i] == u'!') {
                t.negated = true;
                ++i;
            }
            bool closed = false;
            while (i < mask.size()) {
                char32_t low = codePointAt(mask, i, units);
                i += units;
                if (low == ']') {
                    closed = true;
                    break;
                }
                char32_t high = low;
                if (i + 1 < mask.size() && mask[i] == u'-' && mask[i + 1] != u']') {
                    ++i;
                    high = codePointAt(mask, i, units);
                    i += units;
                } else if (i < mask.size() && mask[i] == u'-') {
                    return; // "[a-]": a range without its end
                }
                low = fold(low);
                high = fold(high);
                if (low > high)
                    std::swap(low, high);
                t.ranges << low << high;
            }
            if (!closed || t.ranges.isEmpty())
                return; // invalid: m_valid stays false
        } else {
            t.ch = fold(c);
        }
        m_tokens.append(std::move(t));
    }
    m_valid = true;
}

bool TWildcardMask::setMatches(const Token &t, char32_t c) const
{
    bool in = false;
    for (qsizetype r = 0; r + 1 < t.ranges.size(); r += 2) {
        if (c >= t.ranges[r] && c <= t.ranges[r + 1]) {
            in = true;
            break;
        }
    }
    return in != t.negated;
}

bool TWildcardMask::Matches(QStringView text) const
{
    if (!m_valid)
        return false;
    // Greedy match with one back-tracking point: the last star seen. Stars are
    // the only tokens of variable length, so this finds a match when one exists.
    qsizetype ti = 0;
    qsizetype mi = 0;
    qsizetype starMask = -1;
    qsizetype starText = 0;
    const qsizetype n = m_tokens.size();
    while (true) {
        if (mi < n && m_tokens[mi].kind == Token::AnyRun) {
            starMask = mi++;
            starText = ti;
            continue;
        }
        if (ti >= text.size()) {
            if (mi == n)
                return true;
        } else if (mi < n) {
            qsizetype units = 0;
            const char32_t c = codePointAt(text, ti, units);
            const Token &t = m_tokens[mi];
            bool ok = false;
            switch (t.kind) {
            case Token::Literal:
                ok = fold(c) == t.ch;
                break;
            case Token::AnyOne:
                ok = true;
                break;
            case Token::Set:
                ok = setMatches(t, fold(c));
                break;
            case Token::AnyRun:
                break;
            }
            if (ok) {
                ti += units;
                ++mi;
                continue;
            }
        }
        // Mismatch (or mask ended early): let the last star take one more character.
        if (starMask < 0 || starText >= text.size())
            return false;
        qsizetype units = 0;
        codePointAt(text, starText, units);
        starText += units;
        ti = starText;
        mi = starMask + 1;
    }
}

TTextMatcher::TTextMatcher(const QString &pattern, bool regex) : m_regex(regex)
{
    m_empty = pattern.trimmed().isEmpty();
    if (m_empty)
        return;
    if (regex) {
        // The pattern as written, untrimmed; letter case counts unless it says (?i).
        m_expression.setPattern(pattern);
        if (m_expression.isValid())
            m_expression.optimize();
    } else {
        m_mask = TWildcardMask(QString(u'*' + pattern + u'*'));
    }
}

bool TTextMatcher::Matches(const QString &text) const
{
    if (m_empty)
        return true;
    if (m_regex) {
        if (!m_expression.isValid())
            return false;
        // An engine error (a match limit hit) gives no match, like an invalid pattern.
        return m_expression.match(text).hasMatch();
    }
    return m_mask.Matches(text);
}

bool MatchesText(const QString &text, const QString &pattern, bool regex)
{
    return TTextMatcher(pattern, regex).Matches(text);
}

bool MatchesMask(const QString &text, const QString &mask)
{
    return TWildcardMask(mask).Matches(text);
}

} // namespace vantor
