#pragma once

#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;

namespace vantor {

class TCommands;
class TIdentities;
class TIdentity;

// The identities in the collection's order with Add, Remove and Properties.
// Removing deletes the identity after a question; the default identity is
// never removed.
class TUserIdentities : public QDialog {
    Q_OBJECT
public:
    TUserIdentities(TCommands &commands, TIdentities &identities, QWidget *parent = nullptr);

    // The question before removing, and the identity dialog (null: a new
    // identity; true when it saved). Tests answer here.
    void SetAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    void SetInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }
    void SetEdit(std::function<bool(TIdentity *)> edit) { m_edit = std::move(edit); }

    QTreeWidget *List() const { return m_list; }
    QPushButton *RemoveButton() const { return m_remove; }
    QPushButton *PropertiesButton() const { return m_properties; }
    void AddIdentity();
    void RemoveSelected();
    void ShowProperties();

private:
    TIdentity *selected() const;
    void fill();
    void selectionChanged();

    TCommands &m_commands;
    TIdentities &m_identities;
    QTreeWidget *m_list;
    QPushButton *m_remove;
    QPushButton *m_properties;
    std::function<bool(const QString &)> m_ask;
    std::function<void(const QString &)> m_inform;
    std::function<bool(TIdentity *)> m_edit;
};

} // namespace vantor
