/*
 * Walks a plain text field one misspelt word at a time. m_position is the document offset the
 * search goes on from; next() finds the first misspelt word at or after it, selects that word in
 * the field and fills in the suggestions. Each button's handler moves m_position past the word and
 * calls next() again, so the dialog moves forward only. Once no word is left, m_finished is set
 * and the word buttons are disabled.
 */
#include "ui/compose/spell_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

namespace vantor {

TSpellDialog::TSpellDialog(QPlainTextEdit *text, TSpellChecker &checker, QWidget *parent)
    : QDialog(parent), m_text(text), m_checker(checker)
{
    setObjectName(QStringLiteral("SpellDialog"));
    setWindowTitle(tr("Spell Check"));
    m_notFound = new QLabel(this);
    m_notFound->setObjectName(QStringLiteral("NotFound"));
    m_replacement = new QLineEdit(this);
    m_replacement->setObjectName(QStringLiteral("Replacement"));
    m_suggestions = new QListWidget(this);
    m_suggestions->setObjectName(QStringLiteral("Suggestions"));
    // Picking a suggestion copies it into the replacement field, which is what Change uses; a
    // double click picks the suggestion and applies it at once.
    connect(m_suggestions, &QListWidget::currentTextChanged, m_replacement, &QLineEdit::setText);
    connect(m_suggestions, &QListWidget::itemDoubleClicked, this, [this] { Change(); });

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Not in dictionary:"), this), 0, 0);
    layout->addWidget(m_notFound, 0, 1);
    layout->addWidget(new QLabel(tr("Change to:"), this), 1, 0);
    layout->addWidget(m_replacement, 1, 1);
    layout->addWidget(new QLabel(tr("Suggestions:"), this), 2, 0, Qt::AlignTop);
    layout->addWidget(m_suggestions, 2, 1);
    auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
    const auto button = [this, buttons](const QString &caption, const char *name, void (TSpellDialog::*slot)()) {
        QPushButton *b = buttons->addButton(caption, QDialogButtonBox::ActionRole);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        m_wordButtons << b;
    };
    button(tr("Change"), "ChangeButton", &TSpellDialog::Change);
    button(tr("Ignore"), "IgnoreButton", &TSpellDialog::Ignore);
    button(tr("Ignore All"), "IgnoreAllButton", &TSpellDialog::IgnoreAll);
    button(tr("Add"), "AddButton", &TSpellDialog::Add);
    buttons->addButton(QDialogButtonBox::Close);
    // The Close button has the reject role, so it ends the dialog by rejecting it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 0, 2, 3, 1);
    // The first word is found and selected before the dialog is shown.
    next();
}

void TSpellDialog::next()
{
    m_word = {};
    m_wordPosition = -1;
    m_suggestions->clear();
    m_replacement->clear();
    QTextDocument *document = m_text->document();
    // Only the first block searched starts partway through. For example, m_position 120 in a block
    // that starts at 100 gives from = 20, so words before offset 20 are skipped. In later blocks
    // the difference is negative and is clamped to 0, so every word there counts.
    for (QTextBlock block = document->findBlock(m_position); block.isValid(); block = block.next()) {
        const int from = std::max(0, m_position - block.position());
        for (const TSpellWord &word : m_checker.Misspelt(block.text())) {
            if (word.start < from)
                continue;
            m_word = word;
            m_wordPosition = block.position() + int(word.start);
            // The first word at or after from is the one used, and the block loop stops once a
            // word has been found.
            break;
        }
        if (m_wordPosition >= 0)
            break;
    }
    m_finished = m_wordPosition < 0;
    for (QPushButton *b : std::as_const(m_wordButtons))
        b->setEnabled(!m_finished);
    if (m_finished) {
        m_notFound->setText(tr("The spelling check is complete."));
        return;
    }
    m_notFound->setText(m_word.word);
    QTextCursor selection(document);
    selection.setPosition(m_wordPosition);
    // The word is selected in the field so the user can see it; QTextCursor::KeepAnchor extends
    // the selection over the word's length.
    selection.setPosition(m_wordPosition + int(m_word.length), QTextCursor::KeepAnchor);
    m_text->setTextCursor(selection);
    m_text->ensureCursorVisible();
    m_suggestions->addItems(m_checker.Suggest(m_word.word));
    if (m_suggestions->count() > 0)
        m_suggestions->setCurrentRow(0);
    else
        m_replacement->setText(m_word.word);
}

void TSpellDialog::Change()
{
    if (m_finished)
        return;
    const QString replacement = m_replacement->text();
    QTextCursor cursor(m_text->document());
    cursor.setPosition(m_wordPosition);
    cursor.setPosition(m_wordPosition + int(m_word.length), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    // The replacement is the user's choice: it is not asked about again.
    m_position = m_wordPosition + int(replacement.size());
    next();
}

void TSpellDialog::Ignore()
{
    if (m_finished)
        return;
    // The search goes on just after the word, so the same spot is not found again.
    m_position = m_wordPosition + int(m_word.length);
    next();
}

void TSpellDialog::IgnoreAll()
{
    if (m_finished)
        return;
    // IgnoreAll and Add differ only in the checker call; both then go on as Ignore does.
    m_checker.IgnoreWord(m_word.word);
    Ignore();
}

void TSpellDialog::Add()
{
    if (m_finished)
        return;
    m_checker.AddWord(m_word.word);
    Ignore();
}

} // namespace vantor
