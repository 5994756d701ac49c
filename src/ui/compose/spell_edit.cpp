/*
 * Live spelling for plain text fields. SharedSpellChecker opens one checker the first time it is
 * asked for it. TSpellHighlighter underlines the words that checker reports as misspelt in each
 * block, but only while it is live and the checker is open. TSpellTextEdit joins the two: its
 * context menu offers suggestions for the word under the pointer, and adding or ignoring a word
 * through the checker redraws the marks.
 */
#include "ui/compose/spell_edit.h"

#include "app/edit_message_logic.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTextBlock>
#include <QTextLayout>

namespace vantor {

TSpellChecker &SharedSpellChecker()
{
    static TSpellChecker checker;
    // tried is set before the open, so a failed open is never tried again, and the checker stays
    // closed for the rest of the run.
    static bool tried = false;
    if (!tried) {
        tried = true;
        // No dictionary: every word counts as correct and nothing is marked.
        OpenUserSpellChecker(checker);
    }
    return checker;
}

TSpellHighlighter::TSpellHighlighter(QTextDocument *document, TSpellChecker &checker)
    : QSyntaxHighlighter(document), m_checker(checker)
{
}

void TSpellHighlighter::SetLive(bool live)
{
    // Setting the current value again does nothing, which avoids a needless pass over the whole
    // document.
    if (m_live == live)
        return;
    m_live = live;
    rehighlight();
}

void TSpellHighlighter::highlightBlock(const QString &text)
{
    // With live spelling off or no dictionary, the block gets no marks. A call from rehighlight
    // after turning live spelling off therefore clears the marks already drawn.
    if (!m_live || !m_checker.IsOpen())
        return;
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    mark.setUnderlineColor(Qt::red);
    for (const TSpellWord &word : m_checker.Misspelt(text))
        setFormat(int(word.start), int(word.length), mark);
}

// m_checker is declared before m_highlighter, so it is bound before the highlighter that takes it
// is built.
TSpellTextEdit::TSpellTextEdit(QWidget *parent, TSpellChecker *checker)
    : QPlainTextEdit(parent), m_checker(checker ? *checker : SharedSpellChecker()),
      m_highlighter(new TSpellHighlighter(document(), m_checker))
{
}

void TSpellTextEdit::SetLiveSpell(bool live)
{
    m_highlighter->SetLive(live);
}

TSpellWord TSpellTextEdit::MisspeltWordAt(const QPoint &viewportPos) const
{
    if (!m_checker.IsOpen())
        return {};
    const QTextCursor at = cursorForPosition(viewportPos);
    const QTextBlock block = at.block();
    const qsizetype offset = at.position() - block.position();
    for (const TSpellWord &word : SpellWords(block.text())) {
        // The end test includes the position just after the word. For example, a word at 4 with
        // length 5 matches offsets 4 through 9, so a click right after its last letter still finds
        // it.
        if (offset >= word.start && offset <= word.start + word.length)
            return m_checker.Check(word.word) ? TSpellWord{} : word;
    }
    return {};
}

void TSpellTextEdit::replaceWord(int blockPosition, const TSpellWord &word, const QString &replacement)
{
    QTextCursor cursor(document());
    cursor.setPosition(blockPosition + int(word.start));
    cursor.setPosition(blockPosition + int(word.start + word.length), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
}

QMenu *TSpellTextEdit::SuggestionMenu(const QPoint &viewportPos)
{
    // The standard menu is built first; with no misspelt word under the point, the caller gets it
    // back unchanged.
    QMenu *standard = createStandardContextMenu(viewportPos);
    const TSpellWord word = MisspeltWordAt(viewportPos);
    if (word.word.isEmpty())
        return standard;
    auto *menu = new QMenu(this);
    // The block position is captured now, when the menu is built; replaceWord adds the word's
    // offset within the block to it.
    const int blockPosition = cursorForPosition(viewportPos).block().position();
    const QStringList suggestions = m_checker.Suggest(word.word);
    for (const QString &suggestion : suggestions) {
        QAction *item = menu->addAction(suggestion);
        connect(item, &QAction::triggered, this,
                [this, blockPosition, word, suggestion] { replaceWord(blockPosition, word, suggestion); });
    }
    if (suggestions.isEmpty())
        menu->addAction(tr("(no suggestions)"))->setEnabled(false);
    menu->addSeparator();
    // The word stays as written; the marks go wherever it stands.
    connect(menu->addAction(tr("Add to dictionary")), &QAction::triggered, this, [this, w = word.word] {
        m_checker.AddWord(w);
        m_highlighter->rehighlight();
    });
    connect(menu->addAction(tr("Ignore all")), &QAction::triggered, this, [this, w = word.word] {
        m_checker.IgnoreWord(w);
        m_highlighter->rehighlight();
    });
    menu->addSeparator();
    const QList<QAction *> standardItems = standard->actions();
    for (QAction *item : standardItems) {
        // Each standard entry is reparented to the new menu before the standard menu is deleted,
        // so that deleting it does not free entries the new menu still uses.
        item->setParent(menu);
        menu->addAction(item);
    }
    delete standard;
    return menu;
}

void TSpellTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = SuggestionMenu(event->pos());
    // The popup is not blocking, so the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QStringList TSpellTextEdit::DisplayLines() const
{
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout *layout = block.layout();
        // A field never laid out (a hidden one) has no wrapped lines yet.
        if (!layout || layout->lineCount() <= 1) {
            lines << text;
            continue;
        }
        // Each laid-out line is cut from the block text by its start and length; for example, a
        // block wrapped into three lines adds three entries.
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    return lines;
}

} // namespace vantor
