#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

namespace vantor {

class TCommands;
class TIdentities;
class TServer;
class TServers;

// The accounts by display name with Add, Remove and Properties. Removing
// asks first, as the folder tree's Delete Server does.
class TAccounts : public QDialog {
    Q_OBJECT
public:
    TAccounts(TCommands &commands, TServers &servers, const TIdentities &identities, QWidget *parent = nullptr);

    // Questions, the host name asked for and the account options go through
    // here; tests answer them.
    using Ask = std::function<bool(const QString &)>;
    using Input = std::function<std::optional<QString>(const QString &, const QString &, const QString &)>;
    using Properties = std::function<void(TServer &)>;
    void SetAsk(Ask ask) { m_ask = std::move(ask); }
    void SetInput(Input input) { m_input = std::move(input); }
    void SetInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }
    void SetProperties(Properties properties) { m_properties = std::move(properties); }
    // Runs before an account is deleted: whoever shows its groups lets go.
    void SetRemoving(std::function<void(TServer &)> removing) { m_removing = std::move(removing); }

    QListWidget *List() const { return m_list; }
    QPushButton *RemoveButton() const { return m_remove; }
    QPushButton *PropertiesButton() const { return m_propertiesButton; }
    void AddAccount();
    void RemoveSelected();
    void ShowProperties();

private:
    TServer *selected() const;
    void fill(const TServer *select);
    void selectionChanged();

    TCommands &m_commands;
    TServers &m_servers;
    const TIdentities &m_identities;
    QListWidget *m_list;
    QPushButton *m_remove;
    QPushButton *m_propertiesButton;
    Ask m_ask;
    Input m_input;
    std::function<void(const QString &)> m_inform;
    Properties m_properties;
    std::function<void(TServer &)> m_removing;
};

} // namespace vantor
