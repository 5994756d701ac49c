#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vantor {

// Words are cut to the width of the wordlist.Word column.
constexpr int kMaxWordLength = 25;

// The distinct words of a text with how often each occurs, sorted. Words
// are lower-cased, so lookups compare them as they are.
class TWordTable {
public:
    void Clear();
    void Add(const QString &word);
    int Count() const { return int(m_words.size()); }
    bool IsEmpty() const { return m_words.isEmpty(); }
    int CountOf(const QString &word) const;
    // Sorted by word.
    QList<QPair<QString, int>> Sorted() const;
    QStringList Words() const;
    // Unsorted, for callers that order the words themselves.
    const QHash<QString, int> &Entries() const { return m_words; }

private:
    QHash<QString, int> m_words;
};

// Splits a text into the table: " .,/;:" end a word, the dropped characters
// (' < > ! " £ $ % ^ & * ( ) # ~ ?) vanish without ending it, every other
// character belongs to the word. A word that is blank after trimming is
// skipped; the rest is cut to 25 characters and lower-cased. For a document
// (subject or body), lines starting with ">" (quotes) are left out first and
// line breaks and tabs count as blanks.
void SplitWords(const QString &text, bool document, TWordTable &table);

} // namespace vantor
