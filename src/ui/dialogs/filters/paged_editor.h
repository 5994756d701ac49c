#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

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
    // Help shows its page through here (the main window's help window).
    void SetHelp(std::function<void(const QString &)> show) { m_help = std::move(show); }
    QPushButton *ApplyButton() const { return m_apply; }
    QTreeWidget *PageTree() const { return m_pages; }
    // Pages count in the order they were added, whatever line shows them.
    void ShowPage(int page);
    int CurrentPage() const;
    // Checks and saves; false (nothing saved) when a check failed.
    bool Apply();
    void accept() override;

protected:
    // A page, at the top of the tree or below a group line.
    void addPage(const QString &title, QWidget *page, QTreeWidgetItem *group = nullptr);
    // A line of the tree that shows the first page below it.
    QTreeWidgetItem *addGroup(const QString &title);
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
    std::function<void(const QString &)> m_help;
};

} // namespace vantor
