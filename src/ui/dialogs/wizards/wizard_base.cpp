/*
 * Builds the frame that the program's wizards share: pages with a header strip, and a dialog that
 * steps through them with Previous, Next and Cancel. Start asks the subclass for its pages through
 * CreatePages, and AddPage stacks them in the host panel. Next runs the current page's Validate
 * and then Check before Move advances the one-based page counter, which is 0 before Start. Moving
 * past the last page calls Finish, and only its true result closes the dialog as accepted. Message
 * boxes and file choosers go through two replaceable functions, which default to the Qt dialogs.
 */
#include "ui/dialogs/wizards/wizard_base.h"

#include "base/lang.h"
#include "ui/main/tray.h"
#include "ui/app/translate_form.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantor {

TWizardChild::TWizardChild(const QString &objectName, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    // The strip fills its background from the Base role, so the header stands apart from the
    // page's content below it.
    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("HeaderStrip"));
    strip->setAutoFillBackground(true);
    strip->setBackgroundRole(QPalette::Base);
    strip->setFrameShape(QFrame::StyledPanel);
    auto *icon = new QLabel(strip);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    m_title = new QLabel(title, strip);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(subtitle, strip);
    m_subtitle->setObjectName(QStringLiteral("SubtitleLabel"));
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *stripLayout = new QHBoxLayout(strip);
    // The stretch factor 1 gives all spare width to the title and subtitle column, which keeps the
    // icon at the right edge.
    stripLayout->addLayout(texts, 1);
    stripLayout->addWidget(icon);

    // The body gets its own margins because the outer layout has none, which lets the strip run
    // edge to edge.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(12, 8, 12, 8);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(strip);
    layout->addLayout(m_body, 1);
}

QLabel *TWizardChild::AddText(const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_body->addWidget(label);
    return label;
}

TWizardBase::TWizardBase(const QString &objectName, const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());
    m_host = new QStackedWidget(this);
    m_host->setObjectName(QStringLiteral("HostPanel"));
    m_previous = new QPushButton(QStringLiteral("Previous"), this);
    m_previous->setObjectName(QStringLiteral("PreviousButton"));
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_next->setObjectName(QStringLiteral("NextButton"));
    // As the default button, Next answers Enter, so Enter also goes through Validate and Check.
    m_next->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addSpacing(12);
    buttons->addWidget(m_cancel);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_host, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
    setMinimumSize(600, 400);

    connect(m_next, &QPushButton::clicked, this, &TWizardBase::nextClicked);
    // Previous bypasses the page checks, so going back never needs a valid page.
    connect(m_previous, &QPushButton::clicked, this, [this] { Move(Back); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The default box shows the error or information kind, with the wizard's title as its caption.
    m_tell = [this](bool error, const QString &text) {
        if (error)
            QMessageBox::critical(this, windowTitle(), text);
        else
            QMessageBox::information(this, windowTitle(), text);
    };
    // Saving suggests "backup.zip"; opening starts with no preset file.
    m_choose = [this](const QString &caption, const QString &filter, bool save) {
        return save ? QFileDialog::getSaveFileName(this, caption, QStringLiteral("backup.zip"), filter)
                    : QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
}

void TWizardBase::AddPage(TWizardChild *page)
{
    m_pages.append(page);
    m_host->addWidget(page);
    // Each page is translated as it is added, and the dialog itself is translated once in Start
    // after all pages exist.
    TranslateForm(page);
}

void TWizardBase::Start()
{
    // Pages are made only once, so a second Start does not duplicate them; it just returns to the
    // first page.
    if (m_pages.isEmpty()) {
        CreatePages();
        TranslateForm(this);
    }
    // Setting 0 and then moving forward lands on page 1. With no pages at all, that move already
    // runs Finish.
    m_pageNumber = 0;
    Move(Forward);
}

bool TWizardBase::Execute()
{
    Start();
    return exec() == QDialog::Accepted;
}

TWizardChild *TWizardBase::CurrentPage() const
{
    // The counter is one-based, while the list is zero-based. Outside 1 to PageCount (before
    // Start, or briefly past the end) there is no current page.
    return m_pageNumber >= 1 && m_pageNumber <= PageCount() ? m_pages.at(m_pageNumber - 1) : nullptr;
}

void TWizardBase::Move(int direction)
{
    // Forward may go one step past the last page, to PageCount + 1, which is the finish step. Back
    // stops at page 1.
    if (direction == Forward && m_pageNumber <= PageCount())
        ++m_pageNumber;
    else if (direction == Back && m_pageNumber > 1)
        --m_pageNumber;
    // For example, with 3 pages, Forward on page 3 makes the counter 4, so Finish runs.
    if (m_pageNumber > PageCount()) {
        if (!Finish()) {
            // A refused finish puts the counter back on the last page. The host still shows that
            // page, and the buttons are left as they were.
            --m_pageNumber;
            return;
        }
        accept();
        return;
    }
    if (TWizardChild *page = CurrentPage()) {
        m_host->setCurrentWidget(page);
        page->Shown();
    }
    updateButtons();
}

void TWizardBase::nextClicked()
{
    TWizardChild *page = CurrentPage();
    // Check runs only when Validate has said yes. With no current page, the move goes ahead
    // unasked.
    if (page && (!page->Validate() || !page->Check()))
        return;
    Move(Forward);
}

void TWizardBase::updateButtons()
{
    // The Next caption reads Finish on the last page, taken from the language section named after
    // the wizard's object name.
    m_previous->setEnabled(m_pageNumber > 1);
    const QString section = objectName();
    m_next->setText(m_pageNumber == PageCount() ? LangString(section, QStringLiteral("FinishMessage"), QStringLiteral("Finish"))
                                                : LangString(section, QStringLiteral("NextMessage"), QStringLiteral("Next")));
}

} // namespace vantor
