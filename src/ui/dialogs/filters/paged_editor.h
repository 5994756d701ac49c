#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace vantor {

// The frame of the filter and view editors: a tree of pages beside the page
// shown, and OK, Cancel, Apply and Help. Apply is on while something changed
// since the last save; OK and Apply save through the editor's save().
class TPagedEditor : public QDialog {
    Q_OBJECT
public:
    TPagedEditor(const QString &helpPage, QWidget *parent);

    // Information boxes go through here (tests read them instead).
    void SetInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }
    QPushButton *ApplyButton() const { return m_apply; }
    void ShowPage(int page);
    // Checks and saves; false (nothing saved) when a check failed.
    bool Apply();
    void accept() override;

protected:
    void addPage(const QString &title, QWidget *page);
    // Every control made so far turns Apply on when it changes; call at
    // the end of the constructor, after the controls are filled.
    void watchChanges();
    void changed();
    void inform(const QString &text) const { m_inform(text); }
    virtual bool save() = 0;

private:
    QTreeWidget *m_pages;
    QStackedWidget *m_stack;
    QPushButton *m_apply;
    std::function<void(const QString &)> m_inform;
};

} // namespace vantor
