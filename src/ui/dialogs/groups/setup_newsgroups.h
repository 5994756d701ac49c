#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace vantor {

class TCommands;
class TOnlineEvents;
class TServer;
class TServers;

// The Groups window: an account's stored list of all newsgroups beside the
// groups it is subscribed to, the group-list download with its progress,
// a filter over the list, and subscribing and unsubscribing.
class TSetupNewsgroups : public QDialog {
    Q_OBJECT
public:
    TSetupNewsgroups(TCommands &commands, TServers &servers, TOnlineEvents &events, QWidget *parent = nullptr);
    ~TSetupNewsgroups() override;

    // Yes/No questions go through here (tests answer them).
    void SetAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    // Chooses the account shortly after the window opens (as the user would).
    void Preset(const TServer *server);
    // Chooses the account at this row of the account list and loads it.
    void ChooseAccount(int row);
    TServer *Account() const;

    void GetNew();
    void ResetList();
    void Filter();
    // ">", ">>", "<", "<<".
    void SubscribeSelected();
    void SubscribeAll();
    void UnsubscribeSelected();
    void UnsubscribeAll();
    bool DownloadRunning() const { return m_downloading != nullptr; }

    QComboBox *AccountList() const { return m_accounts; }
    QListWidget *UnsubscribedList() const { return m_unsubscribed; }
    QListWidget *SubscribedList() const { return m_subscribed; }
    QLineEdit *FilterEdit() const { return m_filter; }
    QString PanelText(int panel) const;

    // "Close": asks before stopping a running download.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString text(const char *key, const char *defaultText) const;
    QString groupsText(qsizetype count) const;
    void fillLists(const QStringList &names, bool sort);
    void loadAccount();
    void startDownload(bool reset, const char *stateKey, const char *stateText);
    void downloadFinished();
    void setControlsEnabled(bool enabled);
    void moveSelected(QListWidget *from, bool subscribe);
    void saveGeometrySettings() const;

    TCommands &m_commands;
    TServers &m_servers;
    std::function<bool(const QString &)> m_ask;
    QComboBox *m_accounts;
    QListWidget *m_unsubscribed;
    QListWidget *m_subscribed;
    QLineEdit *m_filter;
    QList<QPushButton *> m_buttons; // every button but Close
    QPushButton *m_close;
    QLabel *m_panels[3];
    QTimer *m_presetTimer;
    qint64 m_presetId = -1;
    QStringList m_names;           // the unsubscribed names of the account
    QElapsedTimer m_started;
    TServer *m_downloading = nullptr;
    std::weak_ptr<const void> m_downloadingAlive;
};

} // namespace vantor
