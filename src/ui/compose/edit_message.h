#pragma once

#include "app/edit_message_logic.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace vantor {

class TAltSetupNewsgroups;
class TSession;
class TSpellTextEdit;

// The editor's message boxes: titled "Vantor 2", no icon.
EditorAnswer EditorQuestionBox(QWidget *parent, const TEditorPrompt &prompt);
void EditorNoticeBox(QWidget *parent, const QString &text);
// What the user is told when a send now did not post: SendErrorMessage,
// then the worker's reason when it gave one.
QString SendFailureText(const TSendOutcome &outcome);

// The message editor's window: the fields, the text with live spelling,
// the attachments, the commands with their toolbar and shortcuts. What
// happens to the message (checks, stores, sending) is the logic's; the
// window moves the fields into it, asks its questions and acts on what it
// did. Any number may be open at once; each frees itself once closed.
class TEditMessage : public QMainWindow {
    Q_OBJECT
public:
    // The logic comes prepared (a new message, a follow-up or a re-edit);
    // the session gives the accounts, identities and shortcuts (may be null).
    TEditMessage(std::unique_ptr<TEditMessageLogic> logic, TSession *session, QWidget *parent = nullptr);
    ~TEditMessage() override;

    TEditMessageLogic &Logic() const { return *m_logic; }

    // Questions and notices go through here (tests answer them); by default
    // message boxes titled "Vantor 2" without an icon.
    void SetAsk(TEditorAsk ask) { m_ask = std::move(ask); }
    using Notice = std::function<void(const QString &)>;
    void SetNotify(Notice notify) { m_notify = std::move(notify); }
    // A line of text asked for (caption, prompt, the text offered); none
    // when cancelled.
    using TextInput = std::function<std::optional<QString>(const QString &, const QString &, const QString &)>;
    void SetInput(TextInput input) { m_input = std::move(input); }
    // Runs the Select Newsgroups window (by default modally).
    void SetSelectNewsgroupsRunner(std::function<void(TAltSetupNewsgroups &)> run) { m_runSelect = std::move(run); }
    // The hidden editor that lists the commands for the options: it keeps
    // no window position.
    void SetNoPosition(bool noPosition) { m_noPosition = noPosition; }

    // The commands by object name (the names lang.ini and the toolbar use).
    QAction *Action(const QString &name) const;
    const QList<QAction *> &Actions() const { return m_actions; }
    QToolBar *Toolbar() const { return m_toolbar; }

    QComboBox *ServerList() const { return m_serverList; }
    QLineEdit *NewsgroupsField() const { return m_newsgroups; }
    QToolButton *SelectNewsgroupsButton() const { return m_selectNewsgroups; }
    QLineEdit *CCField() const { return m_cc; }
    QLineEdit *SubjectField() const { return m_subject; }
    QLabel *FromLabel() const { return m_from; }
    TSpellTextEdit *MessageText() const { return m_text; }
    QTreeWidget *AttachmentList() const { return m_attachments; }
    QString StatusText() const;

    // The commands' work, callable without their dialogs.
    void SendNow();
    void SendLater();
    void SaveDraft();
    void AddAttachments(const QStringList &paths);
    void ScrambleSelection();
    void SelectNewsgroups();

Q_SIGNALS:
    // Closing was asked (also when it was cancelled): the main window
    // refreshes the Drafts folder it may show.
    void CloseAsked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildFields();
    void buildActions();
    void buildMenus();
    void wireActions();
    void loadFromLogic();
    // The fields into the logic, before it decides anything.
    void pushFields();
    void fillAttachments();
    void updateFrom();
    void rebuildToolbar();
    void applyShortcuts();
    void customiseToolbar();
    void sendFinished(const TSendOutcome &outcome);
    void setSending(bool sending);
    EditorAnswer ask(const TEditorPrompt &prompt);
    void notify(const QString &text);
    void restoreGeometrySettings();
    void saveGeometrySettings() const;

    std::unique_ptr<TEditMessageLogic> m_logic;
    TSession *m_session;
    TEditorAsk m_ask;
    Notice m_notify;
    TextInput m_input;
    std::function<void(TAltSetupNewsgroups &)> m_runSelect;
    bool m_noPosition = false;
    bool m_loading = false;

    QList<QAction *> m_actions;
    QToolBar *m_toolbar = nullptr;
    QComboBox *m_serverList = nullptr;
    QLineEdit *m_newsgroups = nullptr;
    QToolButton *m_selectNewsgroups = nullptr;
    QLineEdit *m_cc = nullptr;
    QLineEdit *m_subject = nullptr;
    QLabel *m_from = nullptr;
    TSpellTextEdit *m_text = nullptr;
    QTreeWidget *m_attachments = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace vantor
