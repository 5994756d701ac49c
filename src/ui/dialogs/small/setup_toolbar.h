#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QAction;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace vantor {

// Choosing a toolbar's buttons: the buttons on the toolbar in their order,
// and every command that could be a button. A separator can be added as
// often as wanted; the list of available buttons always keeps one.
class SettingsList;

class TSetupToolbar : public QDialog {
    Q_OBJECT
public:
    // actions: the window's commands (those with a tag and a picture can be
    // buttons); entries: its toolbar list ("-1" a separator, else a tag).
    TSetupToolbar(const QList<QAction *> &actions, const QStringList &entries, QWidget *parent = nullptr);

    // Lets the user edit a window's stored toolbar list and stores the
    // choice; false when cancelled (the list is left as it was).
    static bool EditList(SettingsList &list, const QList<QAction *> &actions, QWidget *parent);

    // The toolbar list the user chose (after OK).
    QStringList Entries() const;
    // Default was pressed: the window should take its designed list.
    bool UseDefault() const { return m_useDefault; }

    QStringList SelectedCaptions() const;
    QStringList AvailableCaptions() const;
    QListWidget *SelectedList() const { return m_selected; }
    QListWidget *AvailableList() const { return m_available; }
    // ">" and "<".
    void AddSelected();
    void RemoveSelected();

private:
    QListWidgetItem *makeItem(const QAction *action) const;
    QListWidgetItem *makeSeparator() const;
    void fillAvailable();
    // A command's place in the window's command order.
    int orderOf(int tag) const;
    void updateButtons();

    QList<QAction *> m_actions;
    QListWidget *m_selected;
    QListWidget *m_available;
    QPushButton *m_add;
    QPushButton *m_remove;
    bool m_useDefault = false;
};

} // namespace vantor
