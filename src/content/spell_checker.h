#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class Hunspell;

namespace vantor {

// One word of a text to be checked: where it stands and what it is.
struct TSpellWord {
    qsizetype start = 0;
    qsizetype length = 0;
    QString word;
    bool operator==(const TSpellWord &) const = default;
};

// The words the spelling of the editor looks at. Quoted lines (those that
// begin with ">") are someone else's writing that the user should not
// change, so live spelling and the Spell Check command both skip them. So
// are words with digits, addresses and links (anything in a run of
// non-blanks holding "@" or "://", or starting with "www."), which no
// dictionary knows. An apostrophe between letters belongs to the word.
QList<TSpellWord> SpellWords(const QString &text);

// Spelling over Hunspell with a dictionary of the system (a pair name.aff,
// name.dic) and the user's own word list, a plain text file of one word a
// line that AddWord appends to. Not thread-safe: one checker per thread
// (the editor's on the user-interface thread).
class TSpellChecker {
public:
    TSpellChecker();
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker &) = delete;
    TSpellChecker &operator=(const TSpellChecker &) = delete;

    // Where Debian's hunspell-* packages put their dictionaries.
    static QString DefaultDictionaryFolder();
    // The dictionaries of the folder (names such as "en_US"), sorted.
    static QStringList Dictionaries(const QString &folder = DefaultDictionaryFolder());
    // The dictionary of the user's language (the locale's name, then its
    // language alone), else English (en_US), else the first there is;
    // empty when the folder has none.
    static QString DefaultDictionary(const QString &folder = DefaultDictionaryFolder());

    // Loads the dictionary and then the user's words (a missing word file is
    // an empty list). False, with the checker closed, when the dictionary
    // cannot be read.
    bool Open(const QString &dictionary, const QString &userWordsFile,
              const QString &folder = DefaultDictionaryFolder());
    bool IsOpen() const { return m_hunspell != nullptr; }
    const QString &Dictionary() const { return m_dictionary; }

    // A closed checker finds every word correct: no dictionary, no marks.
    bool Check(const QString &word) const;
    QStringList Suggest(const QString &word) const;
    // The word counts as correct from now on and is written to the user's
    // list. False when it could not be written (it still counts for now).
    bool AddWord(const QString &word);
    // The word counts as correct until the checker is closed ("Ignore all").
    void IgnoreWord(const QString &word);

    // The words of the text that fail the check, in text order.
    QList<TSpellWord> Misspelt(const QString &text) const;

private:
    QByteArray encode(const QString &word) const;
    QString decode(const std::string &word) const;

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_dictionary;
    QString m_userWordsFile;
    int m_charset = -1; // the dictionary's encoding
};

} // namespace vantor
