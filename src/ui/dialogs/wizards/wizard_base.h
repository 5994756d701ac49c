#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vantor {

// One page of a wizard: a header strip (icon, title, subtitle) above the
// page's own content. Pages are made by their wizard and live in its host area.
class TWizardChild : public QWidget {
    Q_OBJECT
public:
    TWizardChild(const QString &objectName, const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    // May the user leave this page forward? A page that says no has told
    // the user why and keeps the focus.
    virtual bool Validate() { return true; }
    // A second check before the page is left; yes unless a page says otherwise.
    virtual bool Check() { return true; }
    // Called each time the page becomes the current one.
    virtual void Shown() {}

    QLabel *TitleLabel() const { return m_title; }
    QLabel *SubtitleLabel() const { return m_subtitle; }

    // Where the page puts its content.
    QVBoxLayout *Body() const { return m_body; }
    // A wrapped text paragraph added to the body.
    QLabel *AddText(const QString &objectName, const QString &text);

private:
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QVBoxLayout *m_body = nullptr;
};

// The wizard frame: the page host above Previous, Next and Cancel. Next asks
// the current page (Validate, then Check) and moves forward; past the last
// page the wizard finishes and closes with the result "finished". Cancel or
// closing the window ends it "cancelled".
class TWizardBase : public QDialog {
    Q_OBJECT
public:
    // The language section of the Next/Finish captions is the object name.
    TWizardBase(const QString &objectName, const QString &caption, QWidget *parent = nullptr);

    // Sets the wizard up and runs it modally: true when it was finished.
    bool Execute();
    // Sets up without running: makes the pages and shows the first one
    // (Execute does this; tests drive the buttons from here).
    void Start();
    // 1 forward, 2 back. Forward past the last page runs the finish step
    // and closes the wizard "finished".
    void Move(int direction);
    enum { Forward = 1, Back = 2 };

    int PageNumber() const { return m_pageNumber; }
    int PageCount() const { return int(m_pages.size()); }
    TWizardChild *CurrentPage() const;
    QPushButton *PreviousButton() const { return m_previous; }
    QPushButton *NextButton() const { return m_next; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Information and error boxes go through here (tests record them).
    using Tell = std::function<void(bool error, const QString &text)>;
    void SetTell(Tell tell) { m_tell = std::move(tell); }
    // A file asked for: caption, filter, suggested name, saving or opening;
    // empty when the user cancelled. Tests answer here.
    using ChooseFile = std::function<QString(const QString &caption, const QString &filter, bool save)>;
    void SetChooseFile(ChooseFile choose) { m_choose = std::move(choose); }

    void TellUser(bool error, const QString &text) const { m_tell(error, text); }
    QString ChooseFileName(const QString &caption, const QString &filter, bool save) const
    {
        return m_choose(caption, filter, save);
    }

protected:
    // Makes the pages, in order, with AddPage.
    virtual void CreatePages() = 0;
    // The work of the step past the last page. False keeps the wizard open
    // (nothing in this program refuses to finish, but a wizard may).
    virtual bool Finish() = 0;
    void AddPage(TWizardChild *page);

private:
    void nextClicked();
    void updateButtons();

    QStackedWidget *m_host = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
    QList<TWizardChild *> m_pages;
    int m_pageNumber = 0;
    Tell m_tell;
    ChooseFile m_choose;
};

} // namespace vantor
