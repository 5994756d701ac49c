/*
 * Picks the words of an editor text worth checking and checks them with Hunspell. SpellWords cuts
 * the text into lines, skips quoted ones, splits the rest at whitespace, drops address and link
 * runs, and addWordsOfRun takes the words from each run with positions in the whole text.
 * TSpellChecker loads a dictionary pair and the user's words in Open; until that succeeds Check
 * passes every word. Words reach Hunspell in the dictionary's encoding through encode and return
 * through decode.
 */
#include "content/spell_checker.h"

#include "content/charset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <hunspell/hunspell.hxx>

namespace vantor {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == QChar(0x2019);
}

// A run of non-blanks that is an address or a link, not words.
bool isAddressOrLink(QStringView run)
{
    return run.contains(u'@') || run.contains(u"://") || run.startsWith(u"www.", Qt::CaseInsensitive);
}

// An apostrophe stays only between two letters: "don't" is one word, "dogs'" gives "dogs". A word
// holding a digit, such as "mp3", is dropped whole; "well-known" gives two words.
void addWordsOfRun(const QString &text, qsizetype from, qsizetype to, QList<TSpellWord> &words)
{
    qsizetype i = from;
    while (i < to) {
        if (!isWordChar(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool digits = false;
        while (i < to) {
            const QChar c = text.at(i);
            if (isWordChar(c)) {
                digits = digits || c.isDigit();
                ++i;
            } else if (isApostrophe(c) && i + 1 < to && text.at(i + 1).isLetter() && text.at(i - 1).isLetter()) {
                ++i;
            } else {
                break;
            }
        }
        if (!digits)
            words.append({start, i - start, text.mid(start, i - start)});
    }
}

} // namespace

QList<TSpellWord> SpellWords(const QString &text)
{
    QList<TSpellWord> words;
    qsizetype lineStart = 0;
    // The <= lets the last line, which has no line end, be read; CR LF leaves an empty line
    // between that is skipped. A line is quoted only when ">" is its very first character.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text.at(lineEnd) != u'\n' && text.at(lineEnd) != u'\r'
               && text.at(lineEnd) != QChar::ParagraphSeparator)
            ++lineEnd;
        if (lineEnd > lineStart && text.at(lineStart) != u'>') {
            qsizetype i = lineStart;
            while (i < lineEnd) {
                if (text.at(i).isSpace()) {
                    ++i;
                    continue;
                }
                const qsizetype runStart = i;
                while (i < lineEnd && !text.at(i).isSpace())
                    ++i;
                if (!isAddressOrLink(QStringView(text).sliced(runStart, i - runStart)))
                    addWordsOfRun(text, runStart, i, words);
            }
        }
        lineStart = lineEnd + 1;
    }
    return words;
}

TSpellChecker::TSpellChecker() = default;
TSpellChecker::~TSpellChecker() = default;

QString TSpellChecker::DefaultDictionaryFolder()
{
    return QStringLiteral("/usr/share/hunspell");
}

QStringList TSpellChecker::Dictionaries(const QString &folder)
{
    const QDir dir(folder);
    QStringList names;
    // A name is listed only when a readable name.aff and a name.dic both exist; "en_US.aff" gives
    // "en_US".
    for (const QFileInfo &aff : dir.entryInfoList({QStringLiteral("*.aff")}, QDir::Files | QDir::Readable)) {
        if (dir.exists(aff.completeBaseName() + QStringLiteral(".dic")))
            names.append(aff.completeBaseName());
    }
    names.sort();
    return names;
}

QString TSpellChecker::DefaultDictionary(const QString &folder)
{
    const QStringList names = Dictionaries(folder);
    const QString locale = QLocale::system().name();
    // Example: locale de_AT tries "de_AT", then "de", then "en_US", then the first sorted name;
    // value(0) gives empty when there are none.
    for (const QString &wanted : {locale, locale.section(u'_', 0, 0), QStringLiteral("en_US")}) {
        if (names.contains(wanted))
            return wanted;
    }
    return names.value(0);
}

bool TSpellChecker::Open(const QString &dictionary, const QString &userWordsFile, const QString &folder)
{
    // State is cleared before any check, so a failed Open leaves the checker closed; the word-file
    // path is kept even then, and AddWord still writes to it.
    m_hunspell.reset();
    m_dictionary.clear();
    m_userWordsFile = userWordsFile;
    // A name is looked up in the folder only: no path may come in through it.
    if (dictionary.isEmpty() || !Dictionaries(folder).contains(dictionary))
        return false;
    const QString base = QDir(folder).filePath(dictionary);
    const QByteArray aff = QFile::encodeName(base + QStringLiteral(".aff"));
    const QByteArray dic = QFile::encodeName(base + QStringLiteral(".dic"));
    auto hunspell = std::make_unique<Hunspell>(aff.constData(), dic.constData());
    const int charset = CharsetFromName(QByteArrayView(hunspell->get_dict_encoding().c_str()));
    // When the dictionary's declared encoding yields no positive charset ID, UTF-8 is used.
    m_charset = charset > 0 ? charset : CharsetFromName(QByteArrayView("UTF-8"));
    m_hunspell = std::move(hunspell);
    m_dictionary = dictionary;

    QFile file(userWordsFile);
    if (!userWordsFile.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            // Each line is trimmed and blank ones skipped, matching the one-word lines AddWord
            // writes as UTF-8.
            const QString word = in.readLine().trimmed();
            if (!word.isEmpty())
                m_hunspell->add(encode(word).toStdString());
        }
    }
    return true;
}

QByteArray TSpellChecker::encode(const QString &word) const
{
    return FromUnicode(word, m_charset);
}

QString TSpellChecker::decode(const std::string &word) const
{
    return ToUnicode(QByteArrayView(word.data(), qsizetype(word.size())), m_charset);
}

bool TSpellChecker::Check(const QString &word) const
{
    if (!m_hunspell || word.isEmpty())
        return true;
    return m_hunspell->spell(encode(word).toStdString());
}

QStringList TSpellChecker::Suggest(const QString &word) const
{
    QStringList result;
    if (!m_hunspell || word.isEmpty())
        return result;
    for (const std::string &s : m_hunspell->suggest(encode(word).toStdString()))
        result.append(decode(s));
    return result;
}

bool TSpellChecker::AddWord(const QString &word)
{
    const QString clean = word.trimmed();
    // A line break is refused because the file holds one word a line; the word counts for this
    // session before the file is tried.
    if (clean.isEmpty() || clean.contains(u'\n') || clean.contains(u'\r'))
        return false;
    IgnoreWord(clean);
    if (m_userWordsFile.isEmpty())
        return false;
    QFile file(m_userWordsFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    const QByteArray line = clean.toUtf8() + '\n';
    return file.write(line) == line.size();
}

void TSpellChecker::IgnoreWord(const QString &word)
{
    if (m_hunspell && !word.isEmpty())
        m_hunspell->add(encode(word).toStdString());
}

QList<TSpellWord> TSpellChecker::Misspelt(const QString &text) const
{
    QList<TSpellWord> wrong;
    if (!m_hunspell)
        return wrong;
    for (const TSpellWord &w : SpellWords(text)) {
        if (!Check(w.word))
            wrong.append(w);
    }
    return wrong;
}

} // namespace vantor
