#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QVector>

namespace vantor {

// A wildcard mask matched against a whole text, letter case ignored: "*" any
// run of characters, "?" any one character, "[...]" one character of a set
// (ranges "a-z", "!" first for "not in the set"). An unclosed or empty set
// makes the mask invalid, and an invalid mask matches nothing.
class TWildcardMask {
public:
    TWildcardMask() = default;
    explicit TWildcardMask(QStringView mask);

    bool IsValid() const { return m_valid; }
    bool Matches(QStringView text) const;

private:
    struct Token {
        enum Kind { Literal, AnyOne, AnyRun, Set };
        Kind kind = Literal;
        char32_t ch = 0;               // Literal, case-folded
        bool negated = false;          // Set
        QVector<char32_t> ranges;      // Set: pairs of case-folded bounds
    };
    bool setMatches(const Token &t, char32_t c) const;

    QVector<Token> m_tokens;
    bool m_valid = false;
};

// A filter or view pattern, prepared once and tested against many texts:
// a regular expression is searched for anywhere, letter case counting;
// otherwise the pattern is a wildcard mask that may match anywhere ("*" +
// pattern + "*", case ignored). A pattern that is blank after trimming
// matches everything; an invalid one matches nothing.
class TTextMatcher {
public:
    TTextMatcher() = default;
    TTextMatcher(const QString &pattern, bool regex);

    bool IsEmpty() const { return m_empty; }
    bool IsValid() const { return m_empty || (m_regex ? m_expression.isValid() : m_mask.IsValid()); }
    bool Matches(const QString &text) const;

private:
    bool m_empty = true;
    bool m_regex = false;
    QRegularExpression m_expression;
    TWildcardMask m_mask;
};

// The test the filters and views share, for one text and one pattern.
bool MatchesText(const QString &text, const QString &pattern, bool regex);
// A mask matched against the whole text (the find scan builds "*" + text + "*").
bool MatchesMask(const QString &text, const QString &mask);

} // namespace vantor
