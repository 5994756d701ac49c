#pragma once

#include "content/spell_checker.h"

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

class QMenu;

namespace vantor {

// The spelling every editor window shares: the user's language with the
// user's own word list, opened on first use. A word added in one editor
// counts in all of them. Closed (every word correct) when the system has no
// dictionary.
TSpellChecker &SharedSpellChecker();

// Live spelling: misspelt words of the document get a wavy red underline.
// Quoted lines are left alone (the checker's word rules skip them).
class TSpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    TSpellHighlighter(QTextDocument *document, TSpellChecker &checker);

    bool Live() const { return m_live; }
    // Switches the marks on or off and repaints the whole document.
    void SetLive(bool live);

protected:
    void highlightBlock(const QString &text) override;

private:
    TSpellChecker &m_checker;
    bool m_live = true;
};

// A plain text field with live spelling and, on a misspelt word, a context
// menu of suggestions, "Add to dictionary" and "Ignore all" above the usual
// editing entries. Used by the message editor and the quick reply.
class TSpellTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    // checker: the spelling to use (null: the shared one).
    explicit TSpellTextEdit(QWidget *parent = nullptr, TSpellChecker *checker = nullptr);

    TSpellChecker &Checker() const { return m_checker; }
    TSpellHighlighter *Highlighter() const { return m_highlighter; }
    void SetLiveSpell(bool live);
    bool LiveSpell() const { return m_highlighter->Live(); }

    // The context menu for a point of the viewport (the caller owns it).
    QMenu *SuggestionMenu(const QPoint &viewportPos);
    // The misspelt word at the point, or an empty word.
    TSpellWord MisspeltWordAt(const QPoint &viewportPos) const;

    // The text as the field shows it: a line it wraps counts as several.
    QStringList DisplayLines() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void replaceWord(int blockPosition, const TSpellWord &word, const QString &replacement);

    TSpellChecker &m_checker;
    TSpellHighlighter *m_highlighter;
};

} // namespace vantor
