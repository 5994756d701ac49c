// Spelling over the system's English dictionary (hunspell-en-us, which the
// scripts install): the words a text is split into, misspelt words with
// suggestions, and the user's own word list.
#include "content/spell_checker.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Dictionary every fixture test opens; it must be listed in the default dictionary folder.
const QString kEnglish = QStringLiteral("en_US");

// Runs SpellWords and returns just the words, checking on the way that each word's start and
// length, as offsets into text, cut that same word out of it.
QStringList wordsOf(const QString &text)
{
    QStringList out;
    for (const TSpellWord &w : SpellWords(text)) {
        EXPECT_EQ(text.mid(w.start, w.length), w.word) << w.word.toStdString();
        out << w.word;
    }
    return out;
}

// The rows cover what SpellWords leaves out: lines quoted with '>' at their start, tokens with
// digits, addresses and links. Hyphens end a word; an apostrophe inside one does not.
TEST(SpellWords, SplitsTextIntoWordsWithTheirPlaces)
{
    // The words expected, separated by "|".
    const struct {
        const char *name;
        const char *text;
        const char *words;
    } cases[] = {
        {"plain", "Hello, wrld!", "Hello|wrld"},
        {"apostrophe inside a word", "don't 'quote' it’s", "don't|quote|it’s"},
        {"quoted lines are skipped", "mine\n> theirs here\n>>deeper\nagain", "mine|again"},
        {"a blank before > is the user's own line", " > own", "own"},
        {"digits, addresses and links", "abc123 r2d2 me@example.com http://x.org/path www.site.org end", "end"},
        {"hyphens split", "well-known", "well|known"},
        {"accented letters", "café naïve", "café|naïve"},
        {"CR LF lines", "one\r\n> two\r\nthree", "one|three"},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        // SkipEmptyParts turns the empty expectation of the last row into an empty list, not one
        // empty word.
        EXPECT_EQ(wordsOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.words).split(u'|', Qt::SkipEmptyParts))
            << c.name;
    }

    const QList<TSpellWord> words = SpellWords(QStringLiteral("ab\n> x\ncd"));
    ASSERT_EQ(words.size(), 2);
    // "cd" starts at offset 7: "ab" and its line end take offsets 0 to 2, and the quoted line with
    // its end takes 3 to 6.
    EXPECT_EQ(words.at(1), (TSpellWord{7, 2, QStringLiteral("cd")}));
}

// Opens the English dictionary with a word file in a fresh temporary folder, so words added by one
// test never reach another.
class SpellChecker : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Stops with a message naming the folder searched when the English dictionary is not
        // installed, instead of failing later on every check.
        ASSERT_TRUE(TSpellChecker::Dictionaries().contains(kEnglish))
            << "hunspell-en-us is missing from " << TSpellChecker::DefaultDictionaryFolder().toStdString();
        wordFile = dir.filePath(QStringLiteral("words.txt"));
        // The word file does not exist yet, and Open must still succeed.
        ASSERT_TRUE(checker.Open(kEnglish, wordFile));
    }

    QTemporaryDir dir;
    QString wordFile;
    TSpellChecker checker;
};

TEST_F(SpellChecker, AMisspeltWordIsFoundWithSuggestions)
{
    EXPECT_TRUE(checker.IsOpen());
    EXPECT_EQ(checker.Dictionary(), kEnglish);
    EXPECT_FALSE(checker.Check(QStringLiteral("recieve")));
    EXPECT_TRUE(checker.Suggest(QStringLiteral("recieve")).contains(QStringLiteral("receive")));

    const QString text = QStringLiteral("We recieve the mesage.\n> teh quoted typo stays\nAll good.");
    // Only the two unquoted typos are reported, because "teh" sits on a line starting with '>'.
    // "recieve" follows "We ", so it starts at 3 and is 7 long.
    const QList<TSpellWord> wrong = checker.Misspelt(text);
    ASSERT_EQ(wrong.size(), 2);
    EXPECT_EQ(wrong.at(0), (TSpellWord{3, 7, QStringLiteral("recieve")}));
    EXPECT_EQ(wrong.at(1).word, QStringLiteral("mesage"));
}

TEST_F(SpellChecker, CorrectWordsPass)
{
    for (const char *word : {"receive", "message", "newsgroup", "Hello", "don't"})
        EXPECT_TRUE(checker.Check(QString::fromUtf8(word))) << word;
    EXPECT_TRUE(checker.Misspelt(QStringLiteral("The quick brown fox jumps over the lazy dog.")).isEmpty());
}

TEST_F(SpellChecker, AnAddedWordPassesNowAndAfterReopening)
{
    const QString word = QStringLiteral("Vantorish");
    ASSERT_FALSE(checker.Check(word));
    EXPECT_TRUE(checker.AddWord(word));
    EXPECT_TRUE(checker.Check(word));
    // The word file then holds the word followed by a line feed.
    EXPECT_EQ(test::ReadFile(wordFile), QByteArray("Vantorish\n"));

    // A second checker on the same word file accepts the word, so Open reads the file back in.
    TSpellChecker again;
    ASSERT_TRUE(again.Open(kEnglish, wordFile));
    EXPECT_TRUE(again.Check(word));

    // Ignoring lasts only as long as the checker.
    again.IgnoreWord(QStringLiteral("Qwzzx"));
    EXPECT_TRUE(again.Check(QStringLiteral("Qwzzx")));
    TSpellChecker third;
    ASSERT_TRUE(third.Open(kEnglish, wordFile));
    // The ignored word was never written out, so a checker opened afterwards still rejects it.
    EXPECT_FALSE(third.Check(QStringLiteral("Qwzzx")));
}

TEST_F(SpellChecker, OnlyDictionariesOfTheFolderOpen)
{
    // Anything that is not a dictionary's name leaves the checker closed,
    // and a closed checker marks nothing.
    for (const QString &name : {QString(), QStringLiteral("xx_XX"), QStringLiteral("../hunspell/en_US"),
                                QStringLiteral("/usr/share/hunspell/en_US")}) {
        // An empty name, an unknown one, a relative path leaving the folder and an absolute path
        // are all refused.
        TSpellChecker other;
        EXPECT_FALSE(other.Open(name, wordFile)) << name.toStdString();
        EXPECT_FALSE(other.IsOpen());
        // A closed checker accepts every word and suggests nothing.
        EXPECT_TRUE(other.Check(QStringLiteral("recieve")));
        EXPECT_TRUE(other.Suggest(QStringLiteral("recieve")).isEmpty());
    }
    // A folder of our own with a copy of the dictionary.
    const QString folder = dir.filePath(QStringLiteral("dicts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Copies the installed en_US files under a new name, giving a folder with exactly one complete
    // dictionary.
    for (const char *ext : {".aff", ".dic"}) {
        const QString name = QStringLiteral("en_TEST") + QLatin1String(ext);
        ASSERT_TRUE(QFile::copy(TSpellChecker::DefaultDictionaryFolder() + QStringLiteral("/en_US")
                                    + QLatin1String(ext),
                                folder + u'/' + name));
    }
    test::WriteFile(folder + QStringLiteral("/lonely.aff"), "SET UTF-8\n"); // no .dic: not a dictionary
    // Only names with both an .aff and a .dic file are listed.
    EXPECT_EQ(TSpellChecker::Dictionaries(folder), QStringList{QStringLiteral("en_TEST")});
    // No dictionary of the user's language nor English: the one there is.
    EXPECT_EQ(TSpellChecker::DefaultDictionary(folder), QStringLiteral("en_TEST"));
    // A folder that does not exist yields no default name.
    EXPECT_EQ(TSpellChecker::DefaultDictionary(dir.filePath(QStringLiteral("none"))), QString());
    TSpellChecker local;
    // The third argument points Open at this folder instead of the default one, and the empty word
    // file name means no word list.
    ASSERT_TRUE(local.Open(QStringLiteral("en_TEST"), QString(), folder));
    EXPECT_FALSE(local.Check(QStringLiteral("recieve")));
    // Without a word file an added word counts for now but is not kept.
    EXPECT_FALSE(local.AddWord(QStringLiteral("Zorbly")));
    EXPECT_TRUE(local.Check(QStringLiteral("Zorbly")));
}

} // namespace
