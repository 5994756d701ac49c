#pragma once

#include "content/spell_checker.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vantor {

// The Spell Check command's dialog: walks the misspelt words of a text
// field from its start, selecting each in the field, and lets the user
// change it (to a suggestion or a typed word), skip it once or for the
// session, or add it to the user's words. Quoted lines are skipped.
class TSpellDialog : public QDialog {
    Q_OBJECT
public:
    TSpellDialog(QPlainTextEdit *text, TSpellChecker &checker, QWidget *parent = nullptr);

    // The word being asked about; empty once the text is through.
    const QString &Word() const { return m_word.word; }
    QListWidget *Suggestions() const { return m_suggestions; }
    QLineEdit *Replacement() const { return m_replacement; }
    bool Finished() const { return m_finished; }

    void Change();
    void Ignore();
    void IgnoreAll();
    void Add();

private:
    // Finds the next misspelt word from the current position and shows it.
    void next();

    QPlainTextEdit *m_text;
    TSpellChecker &m_checker;
    int m_position = 0; // where the search goes on, in the document
    int m_wordPosition = -1;
    TSpellWord m_word;
    bool m_finished = false;
    QLabel *m_notFound;
    QLineEdit *m_replacement;
    QListWidget *m_suggestions;
    QList<QPushButton *> m_wordButtons;
};

} // namespace vantor
