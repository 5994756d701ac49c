/*
 * Holds the state of one message being written: server choice, newsgroups, subject, body, headers,
 * attachments, references and where the message was last stored. A window sets fields through the
 * setters, then calls SendNow, SendLater, SaveDraft or Close. Each of these stores through
 * storeInto, which reuses or replaces the earlier stored copy and fills it from this state.
 * Questions go through a TEditorAsk callback, and with no callback every question answers Cancel.
 * SendNow hands the Outbox row to a TSendQueuedRuns worker and reports later through the
 * SendFinished signal; m_sending blocks every store until then.
 */
#include "app/edit_message_logic.h"

#include "app/session.h"
#include "base/datetime.h"
#include "base/lang.h"
#include "base/paths.h"
#include "base/utils.h"
#include "content/article_lines.h"
#include "content/reply_rules.h"
#include "content/rot13.h"
#include "content/spell_checker.h"
#include "model/folders.h"
#include "model/internet_date.h"
#include "model/news_message.h"
#include "model/servers.h"
#include "nntp/send_queued.h"
#include "store/settings.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <algorithm>

namespace vantor {

namespace {

// storeInto looks folders up by these names and refuses when a name is not found.
const QString kDrafts = QStringLiteral("Drafts");
const QString kOutbox = QStringLiteral("Outbox");

// A lang.ini key paired with the English text used when lang.ini has no entry for it.
struct TextDefault {
    const char *key;
    const char *text;
};

// The editor's texts; read when asked, so lang.ini changes reach new editors.
constexpr TextDefault kTexts[] = {
    {"SaveDraftMessage", "Message has not been saved - save the message to your drafts folder?"},
    {"SendErrorMessage", "Could not send the message, it has been saved in your outbox folder"},
    {"Reply1", "On %%DATE%% %%SENDER%% wrote:"},
    {"NoServerMessage", "You need to select a server to send this message to"},
    {"NoGroupMessage", "You need to select a newsgroup to send this message to"},
    {"NoSubjectMessage", "The message doesn't have a subject, send anyway ?"},
    {"NoBodyMessage", "The message doesn't have a body, send anyway ?"},
    {"ExcessiveQuoting", "The message contains a large amount of quoted text, send anyway ?"},
    {"FollowUp1", "Followup-To"},
    {"FollowUp2", "Set the followup-to header"},
};

bool isBlank(const QString &text)
{
    // The whole text is judged by IsBlankLine, not only by whether it is empty.
    return IsBlankLine(QStringView(text));
}

EditorAnswer ask(const TEditorAsk &asker, EditorQuestion question, const char *key, EditorButtons buttons)
{
    // Without a window to ask, nothing is confirmed.
    return asker ? asker({question, EditMessageText(QString::fromLatin1(key)), buttons}) : EditorAnswer::Cancel;
}

// A check's refusal: its box, then no.
bool refuse(const TEditorAsk &asker, EditorQuestion question, const char *key)
{
    // Shown with Ok only, so the answer is ignored: the check fails whatever is clicked.
    ask(asker, question, key, EditorButtons::Ok);
    return false;
}

bool confirmed(const TEditorAsk &asker, EditorQuestion question, const char *key)
{
    // Any answer but Yes refuses, including the Cancel given when there is no asker.
    return ask(asker, question, key, EditorButtons::YesNo) == EditorAnswer::Yes;
}

} // namespace

bool OpenUserSpellChecker(TSpellChecker &checker)
{
    // Opens the default dictionary together with userwords.txt in the folder that CreateHomeDir
    // returns.
    return checker.Open(TSpellChecker::DefaultDictionary(), CreateHomeDir() + QStringLiteral("userwords.txt"));
}

QString EditorBoxTitle()
{
    return QStringLiteral("Vantor 2");
}

QString EditMessageText(const QString &key)
{
    // A key listed in kTexts falls back to its English text. Any other key falls back to an empty
    // string, so it shows nothing unless lang.ini has it.
    for (const TextDefault &t : kTexts) {
        if (key == QLatin1String(t.key))
            return LangString(QStringLiteral("EditMessage"), key, QString::fromUtf8(t.text));
    }
    return LangString(QStringLiteral("EditMessage"), key, QString());
}

TEditMessageLogic::TEditMessageLogic(const TCoreRefs &refs, QObject *parent) : QObject(parent), m_refs(refs)
{
    // Registering the type lets TSendOutcome travel through queued signal connections.
    qRegisterMetaType<vantor::TSendOutcome>();
}

TEditMessageLogic::~TEditMessageLogic() = default;

void TEditMessageLogic::SetServers()
{
    // The list is a snapshot of id, NNTP name and display name. The selection resets to the first
    // server, or to -1 when there are none.
    m_servers.clear();
    if (m_refs.servers) {
        for (int i = 0; i < m_refs.servers->Count(); ++i) {
            const TServer *s = m_refs.servers->Items(i);
            m_servers.append({s->ID(), s->NNTP(), s->DisplayName()});
        }
    }
    m_selected = m_servers.isEmpty() ? -1 : 0;
}

void TEditMessageLogic::SetSelectedServer(int index)
{
    // An index out of range is ignored and keeps the current selection.
    if (index >= 0 && index < m_servers.size())
        m_selected = index;
}

void TEditMessageLogic::SelectServer(const TServer *server)
{
    if (!server)
        return;
    // Servers are matched by ID; one missing from the snapshot leaves the selection unchanged.
    for (int i = 0; i < m_servers.size(); ++i) {
        if (m_servers.at(i).id == server->ID()) {
            m_selected = i;
            return;
        }
    }
}

const TServer *TEditMessageLogic::selectedAccount() const
{
    if (m_selected < 0 || !m_refs.servers)
        return nullptr;
    // Looked up again: the account may have been removed since the list was filled.
    return m_refs.servers->FindByID(m_servers.at(m_selected).id);
}

void TEditMessageLogic::SetSelectedNewsgroups(const QStringList &names)
{
    // For example, {a.b, c.d} becomes a.b,c.d.
    m_newsgroups = names.join(u',');
}

void TEditMessageLogic::AnswerFollowUpTo(const QString &answer)
{
    // An empty answer keeps the current Followup-To.
    if (!answer.isEmpty())
        m_followUpTo = answer;
}

void TEditMessageLogic::SetReplyTo(TNewsMessage &article)
{
    // Subject, references and text are built from the article and replace whatever was set before.
    m_reply = true;
    m_subject = ReplySubject(article.DisplaySubject());
    m_references = ReplyReferences(article.References(), article.MessageID());
    // The body is already Unicode: no charset step is left to do here.
    const QStringList quoted = QuoteBody(TextLines(article.BodyText()));
    // Only the date part goes into the attribution, in the system locale's short format.
    const QString date = QLocale::system().toString(FromDateTimeValue(article.Date()).date(), QLocale::ShortFormat);
    const QString attribution = Attribution(EditMessageText(QStringLiteral("Reply1")), date, article.DisplayFrom());
    const TReplyText reply = ReplyText(attribution, quoted, Settings().TopPost());
    m_text = reply.text;
    m_caretAtStart = reply.caretAtStart;
}

void TEditMessageLogic::LoadForReEdit(const TLocalMessage &message, const QString &folderName)
{
    // Keeping the stored id and folder makes the next store replace this message instead of adding
    // a copy.
    m_storedId = message.ID();
    m_storedFolder = folderName;
    m_subject = message.Subject();
    m_followUpTo = message.FollowUpTo();
    m_cc = message.CC();
    m_text = message.Body().join(u'\n');
    m_references = message.References();
    m_headers = message.Headers();
    // Cleared first so that loading twice does not double the attachments.
    m_attachments.clear();
    // Files gone since the message was stored are dropped without a word.
    AddAttachments(message.Attachments());
}

void TEditMessageLogic::InsertAtTop(const QString &text)
{
    // For example, text A on body B gives A, a newline, then B.
    m_text = text + u'\n' + m_text;
}

int TEditMessageLogic::AddAttachments(const QStringList &paths)
{
    int added = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile())
            continue;
        // The absolute path is kept, so later stores do not depend on the working folder.
        m_attachments.append({info.absoluteFilePath(), FileSizeOf(path)});
        ++added;
    }
    return added;
}

void TEditMessageLogic::RemoveAttachments(QList<int> rows)
{
    // From the last to the first, so the rows still to go keep their places.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // Duplicates go after sorting, so a row listed twice cannot remove a second, different
    // attachment; {1,3,1} becomes {3,1}. Rows out of range are skipped below.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : std::as_const(rows)) {
        if (row >= 0 && row < m_attachments.size())
            m_attachments.removeAt(row);
    }
}

QString TEditMessageLogic::Scramble(const QString &selected)
{
    return TRot13(selected).Scramble();
}

QStringList TEditMessageLogic::displayLines() const
{
    // When the display-lines callback is set, it supplies the lines instead of m_text split into
    // lines.
    return m_displayLines ? m_displayLines() : TextLines(m_text);
}

// The hard refusals for no server and no group come first, with an Ok box. The Yes/No questions
// follow, and the first one not answered Yes stops the rest.
bool TEditMessageLogic::CheckBeforeSending(const TEditorAsk &asker) const
{
    if (!selectedAccount())
        return refuse(asker, EditorQuestion::NoServer, "NoServerMessage");
    if (isBlank(m_newsgroups))
        return refuse(asker, EditorQuestion::NoGroup, "NoGroupMessage");
    if (isBlank(m_subject) && !confirmed(asker, EditorQuestion::NoSubject, "NoSubjectMessage"))
        return false;
    if (isBlank(m_text) && !confirmed(asker, EditorQuestion::NoBody, "NoBodyMessage"))
        return false;
    // Quoting is judged on the displayed lines, and only when the CheckQuoting setting is on.
    return !Settings().CheckQuoting() || !ExcessiveQuoting(displayLines())
           || confirmed(asker, EditorQuestion::ExcessiveQuoting, "ExcessiveQuoting");
}

void TEditMessageLogic::fill(TLocalMessage &message) const
{
    const TServer *account = selectedAccount();
    message.SetSubject(m_subject);
    message.SetNewsgroups(m_newsgroups);
    message.SetFollowUpTo(m_followUpTo);
    message.SetCC(m_cc);
    message.SetDate(NowAsDateTime());
    // Without any account a draft belongs to none; the default identity signs it.
    message.SetServer(account ? account->NNTP() : QString());
    message.SetIdentity(account ? account->Identity() : -1);
    // When m_headers holds a value, as after LoadForReEdit, it is used even if empty; otherwise
    // the settings' custom headers are joined with CRLF.
    message.SetHeaders(m_headers ? *m_headers : Settings().CustomHeaders().Items().join(QStringLiteral("\r\n")));
    message.SetBody(TextLines(m_text));
    QStringList paths;
    for (const TEditorAttachment &a : m_attachments)
        paths.append(a.path);
    message.SetAttachments(paths);
    message.SetReferences(m_references);
}

TLocalMessage *TEditMessageLogic::storeInto(const QString &folderName)
{
    if (!m_refs.folders)
        return nullptr;
    TFolder *target = m_refs.folders->FolderByName(folderName);
    if (!target)
        return nullptr;
    TLocalMessage *message = nullptr;
    // An earlier copy in the target folder is overwritten in place. One in another folder is
    // removed from there and freed, and a new message is made in the target. If that removal
    // fails, the old copy stays where it was and a new message is still made.
    if (m_storedId >= 0) {
        TFolder *from = m_refs.folders->FolderByName(m_storedFolder);
        TLocalMessage *old = from ? from->FindMessage(m_storedId) : nullptr;
        if (old && from == target) {
            message = old;
        } else if (old && from->DeleteMessage(old)) {
            // Freed here once DeleteMessage has taken it out of its folder.
            delete old;
        }
    }
    if (!message)
        message = target->NewMessage();
    fill(*message);
    target->NotifyChanged(message);
    // Recorded so that the next store from this editor reuses this message.
    m_storedId = message->ID();
    m_storedFolder = target->FolderName();
    // Once a store succeeds, Close returns without asking.
    m_done = true;
    return message;
}

EditorStore TEditMessageLogic::SendLater(const TEditorAsk &ask)
{
    // Refused while a send is running; the checks may ask the user before anything is stored.
    if (m_sending || !CheckBeforeSending(ask) || !storeInto(kOutbox))
        return EditorStore::Refused;
    return EditorStore::Stored;
}

EditorStore TEditMessageLogic::SaveDraft()
{
    if (m_sending || !storeInto(kDrafts))
        return EditorStore::Refused;
    return EditorStore::Stored;
}

EditorStore TEditMessageLogic::SendNow(const TEditorAsk &ask)
{
    if (m_sending || !CheckBeforeSending(ask))
        return EditorStore::Refused;
    const TLocalMessage *message = storeInto(kOutbox);
    if (!message)
        return EditorStore::Refused;
    // Set only after the Outbox store succeeds, so a refused store leaves the editor free.
    m_sending = true;
    // The worker posts through its own copy of the row; the editor may be
    // gone when it ends.
    QPointer<TEditMessageLogic> self(this);
    // Success means at least one article was posted.
    runs().StartOne(*m_refs.folders, message->ID(), [self](const TSendQueued &run) {
        if (self)
            self->sendFinished(run.PostedCount() > 0, run.ErrorText());
    });
    return EditorStore::Sending;
}

void TEditMessageLogic::sendFinished(bool posted, const QString &reason)
{
    // m_sending is cleared first, so a SendFinished handler can store again.
    m_sending = false;
    TSendOutcome outcome;
    outcome.posted = posted;
    outcome.reason = reason;
    if (posted) {
        // Moved to Sent Items by the worker: nothing of it is left to replace.
        m_storedId = -1;
        m_storedFolder.clear();
    } else {
        // On failure the message stays in the Outbox and m_storedId still points at it, so the
        // next store replaces it.
        outcome.error = EditMessageText(QStringLiteral("SendErrorMessage"));
    }
    Q_EMIT SendFinished(outcome);
}

TSendQueuedRuns &TEditMessageLogic::runs()
{
    // The session's runs, so that its finish-up stops this one too.
    if (m_refs.session)
        return m_refs.session->SendQueued();
    // Without a session, the runs are made on first use and owned by this object.
    if (!m_ownRuns)
        m_ownRuns = std::make_unique<TSendQueuedRuns>();
    return *m_ownRuns;
}

bool TEditMessageLogic::Close(const TEditorAsk &asker)
{
    // Nothing is asked once a store has succeeded, or when there is neither text nor an
    // attachment; a subject or newsgroups alone do not count.
    if (m_done || (m_text.isEmpty() && m_attachments.isEmpty()))
        return true;
    const EditorAnswer answer = ask(asker, EditorQuestion::SaveDraft, "SaveDraftMessage", EditorButtons::YesNoCancel);
    // Yes closes only if the draft is stored, and No closes without saving; Cancel, or having no
    // asker, keeps the editor open.
    if (answer == EditorAnswer::Yes)
        return SaveDraft() == EditorStore::Stored;
    return answer == EditorAnswer::No;
}

} // namespace vantor
