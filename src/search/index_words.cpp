#include "search/index_words.h"

#include <QStringList>
#include <algorithm>

namespace vantor {

namespace {

// The six word-ending characters, then the sixteen dropped ones.
const QString kSeparators = QStringLiteral(" .,/;:'<>!\"\u00A3$%^&*()#~?");
constexpr qsizetype kEndingCount = 6;

enum CharClass : quint8 { Keep = 0, Ends = 1, Dropped = 2 };

// Every separator lies below 256: one table look-up per character.
struct ClassTable {
    CharClass at[256];
    ClassTable()
    {
        std::fill(std::begin(at), std::end(at), Keep);
        for (qsizetype i = 0; i < kSeparators.size(); ++i)
            at[kSeparators.at(i).unicode()] = i < kEndingCount ? Ends : Dropped;
    }
};
const ClassTable kClasses;

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

void countWord(const QString &word, TWordTable &table)
{
    if (word.isEmpty())
        return;
    bool blank = true;
    for (QChar c : word) {
        if (!isBlankOrControl(c)) {
            blank = false;
            break;
        }
    }
    if (blank)
        return;
    qsizetype length = std::min<qsizetype>(word.size(), kMaxWordLength);
    // Never leave half of a surrogate pair at the cut.
    if (length < word.size() && word.at(length - 1).isHighSurrogate())
        --length;
    table.Add(word.left(length).toLower());
}

} // namespace

void TWordTable::Clear()
{
    // Documents are alike in size: keep room for the next one's words.
    const qsizetype room = std::max<qsizetype>(m_words.capacity(), 256);
    m_words.clear();
    m_words.reserve(room);
}

void TWordTable::Add(const QString &word)
{
    ++m_words[word];
}

int TWordTable::CountOf(const QString &word) const
{
    return m_words.value(word.toLower(), 0);
}

QList<QPair<QString, int>> TWordTable::Sorted() const
{
    QList<QPair<QString, int>> out;
    out.reserve(m_words.size());
    for (auto it = m_words.cbegin(); it != m_words.cend(); ++it)
        out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

QStringList TWordTable::Words() const
{
    QStringList out = m_words.keys();
    std::sort(out.begin(), out.end());
    return out;
}

void SplitWords(const QString &text, bool document, TWordTable &table)
{
    // One pass over the text. For a document, quoted lines (starting with
    // ">") carry someone else's words and are skipped, and line breaks and
    // tabs end words like blanks.
    QString word;
    word.reserve(64);
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    bool lineStart = document;
    while (p < end) {
        if (lineStart) {
            lineStart = false;
            if (*p == u'>') {
                while (p < end && *p != u'\n')
                    ++p;
                continue; // the line break itself ends any word
            }
        }
        QChar c = *p++;
        if (document && (c == u'\n' || c == u'\r' || c == u'\t')) {
            lineStart = c == u'\n';
            c = u' ';
        }
        const CharClass kind = c.unicode() < 256 ? kClasses.at[c.unicode()] : Keep;
        if (kind == Ends) {
            countWord(word, table);
            word.clear();
        } else if (kind == Keep) {
            word.append(c);
        }
    }
    countWord(word, table);
}

} // namespace vantor
