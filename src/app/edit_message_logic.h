#pragma once

#include "app/commands.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vantor {

class TLocalMessage;
class TNewsMessage;
class TSendQueuedRuns;
class TServer;
class TSpellChecker;

// Opens the editor's spelling: the user's language (TSpellChecker::
// DefaultDictionary) with the word list kept in the home folder
// ("userwords.txt"). False when the system has no dictionary.
bool OpenUserSpellChecker(TSpellChecker &checker);

// The buttons of one of the editor's message boxes (title "Vantor 2", no icon).
enum class EditorButtons : quint8 { Ok, YesNo, YesNoCancel };
enum class EditorAnswer : quint8 { Ok, Yes, No, Cancel };
enum class EditorQuestion : quint8 { NoServer, NoGroup, NoSubject, NoBody, ExcessiveQuoting, SaveDraft };

// A question the editor asks through its window; anything but Yes (or OK)
// counts as No.
struct TEditorPrompt {
    EditorQuestion question = EditorQuestion::NoServer;
    QString text; // the editor's language text
    EditorButtons buttons = EditorButtons::Ok;
};
using TEditorAsk = std::function<EditorAnswer(const TEditorPrompt &)>;

// The title of every message box of the editor.
QString EditorBoxTitle();
// The editor's language texts (section EditMessage) by key, with their
// defaults: "SaveDraftMessage", "SendErrorMessage", "Reply1", "FollowUp1" ...
QString EditMessageText(const QString &key);

// An account as the editor lists it, copied when the list is filled: the
// editor looks the account up by ID again whenever it needs it, so a removed
// account is never touched.
struct TEditorAccount {
    qint64 id = -1;
    QString host;
    QString displayName;
};

struct TEditorAttachment {
    QString path; // full path ("Filename")
    qint64 size = 0;
};

// What a way out of the editor did, for the window to act on.
enum class EditorStore : quint8 {
    Refused, // a check stopped it, or the folder is missing: everything stays as typed
    Stored,  // safely in the Outbox (send later) or in Drafts
    Sending, // safely in the Outbox and being posted; SendFinished follows
};

// How a send now ended. Posted or not, the message is safe (in Sent Items or
// still in the Outbox), so the window may close; it may as well stay open
// after a failure, and a second send then replaces that Outbox message.
struct TSendOutcome {
    bool posted = false;
    // For the box when not posted: the SendErrorMessage text.
    QString error;
    // The worker's own report: why posting failed (a refused connection, the
    // server's reply), or that a posted message could not be moved to Sent
    // Items. Empty when there is nothing more to say.
    QString reason;
};

// What the message editor does with a message, without its window: the
// fields the user edits, preparing a follow-up, a re-edit or a quick reply,
// the checks before sending with their questions, and the three ways out
// (send now, send later, save draft). The window only moves texts in and
// out, answers the questions and acts on the results.
//
// Everything it needs from the article or the stored message it answers is
// copied when the editor opens; records are looked up again by ID when they
// are used, so a group closed or reloaded meanwhile leaves nothing dangling.
// The editor keeps track of its own stored copy (the re-edited message, or
// what it put in the Outbox or Drafts itself) and replaces that copy in
// place, so a message is never in two folders and a second send after a
// failed one does not add a second Outbox message.
//
// Lives on the user-interface thread with the collections of its refs.
class TEditMessageLogic : public QObject {
    Q_OBJECT
public:
    explicit TEditMessageLogic(const TCoreRefs &refs, QObject *parent = nullptr);
    ~TEditMessageLogic() override;

    // --- the account list ------------------------------------------------
    // Fills the list from the accounts, in collection order; the first is
    // selected (none when there are none).
    void SetServers();
    const QList<TEditorAccount> &Servers() const { return m_servers; }
    int SelectedServer() const { return m_selected; }
    void SetSelectedServer(int index);
    // Selects the entry of exactly this account; no change when none is it.
    void SelectServer(const TServer *server);
    // The account list is fixed for a follow-up and off when it is empty;
    // the newsgroup field and its "..." go with an empty list.
    bool ServerListEnabled() const { return !m_servers.isEmpty() && !m_reply; }
    bool NewsgroupsEnabled() const { return !m_servers.isEmpty(); }

    // --- the fields --------------------------------------------------------
    const QString &Newsgroups() const { return m_newsgroups; }
    void SetNewsgroups(const QString &text) { m_newsgroups = text; }
    // The Select Newsgroups window's names, joined without blanks.
    void SetSelectedNewsgroups(const QStringList &names);
    const QString &CC() const { return m_cc; }
    void SetCC(const QString &text) { m_cc = text; }
    const QString &Subject() const { return m_subject; }
    void SetSubject(const QString &text) { m_subject = text; }
    const QString &Text() const { return m_text; }
    void SetText(const QString &text) { m_text = text; }
    // Where the caret goes once a follow-up's text is set.
    bool CaretAtStart() const { return m_caretAtStart; }
    const QString &FollowUpTo() const { return m_followUpTo; }
    // The FollowupTo command's answer: a non-empty one replaces the value.
    void AnswerFollowUpTo(const QString &answer);
    const QString &References() const { return m_references; }

    // The lines the window shows, wrapped as it wraps them, for the quoting
    // check; without one the text's own lines count.
    void SetDisplayLines(std::function<QStringList()> lines) { m_displayLines = std::move(lines); }

    // --- opening -------------------------------------------------------------
    // Prepares a follow-up: subject, the quote under its attribution line,
    // References; the account list is fixed.
    void SetReplyTo(TNewsMessage &article);
    bool IsReply() const { return m_reply; }
    // Loads a Drafts or Outbox message to be changed again; it is replaced
    // by whatever the editor stores.
    void LoadForReEdit(const TLocalMessage &message, const QString &folderName);
    // A quick reply's text goes at the very top.
    void InsertAtTop(const QString &text);

    // --- attachments -------------------------------------------------------
    // Appends each path that is an existing file, with its size; the number added.
    int AddAttachments(const QStringList &paths);
    // Removes these rows (any order).
    void RemoveAttachments(QList<int> rows);
    const QList<TEditorAttachment> &Attachments() const { return m_attachments; }
    bool AttachmentsVisible() const { return !m_attachments.isEmpty(); }

    // ScrambleText and UnscrambleText: the selection's replacement.
    static QString Scramble(const QString &selected);

    // --- the ways out --------------------------------------------------------
    // The checks before sending, in order; the first refusal ends them.
    bool CheckBeforeSending(const TEditorAsk &ask) const;
    // Checks, then the message into the Outbox for the next Outbox run.
    EditorStore SendLater(const TEditorAsk &ask);
    // Checks, then the message into the Outbox and posted on a worker with
    // its e-mail copy; SendFinished reports on this thread. While it runs
    // every way out is refused.
    EditorStore SendNow(const TEditorAsk &ask);
    // No checks: the message into Drafts, CC and extra headers kept.
    EditorStore SaveDraft();
    bool Sending() const { return m_sending; }

    // True once the message is stored (saved, queued or sent) and not
    // changed since; closing then asks nothing.
    bool Done() const { return m_done; }
    // The window tells of any change the user makes after a store.
    void MarkChanged() { m_done = false; }
    // Closing: asks SaveDraftMessage when there is unstored text or an
    // attachment. True when the window may close.
    bool Close(const TEditorAsk &ask);

    // The editor's stored copy: its ID (-1 none) and folder.
    qint64 StoredID() const { return m_storedId; }
    const QString &StoredFolder() const { return m_storedFolder; }

Q_SIGNALS:
    void SendFinished(const vantor::TSendOutcome &outcome);

private:
    const TServer *selectedAccount() const;
    QStringList displayLines() const;
    // The editor's stored copy moved into (or replaced in) the folder; null
    // when the folder is missing.
    TLocalMessage *storeInto(const QString &folderName);
    void fill(TLocalMessage &message) const;
    void sendFinished(bool posted, const QString &reason);
    TSendQueuedRuns &runs();

    TCoreRefs m_refs;
    std::unique_ptr<TSendQueuedRuns> m_ownRuns; // without a session
    QList<TEditorAccount> m_servers;
    int m_selected = -1;
    QString m_newsgroups, m_cc, m_subject, m_text, m_followUpTo, m_references;
    // The re-edited message's own header lines; unset: the CustomHeaders setting.
    std::optional<QString> m_headers;
    QList<TEditorAttachment> m_attachments;
    std::function<QStringList()> m_displayLines;
    bool m_reply = false;
    bool m_caretAtStart = false;
    bool m_done = false;
    bool m_sending = false;
    qint64 m_storedId = -1;
    QString m_storedFolder;
};

} // namespace vantor

Q_DECLARE_METATYPE(vantor::TSendOutcome)
