/*
 * Models the local folders: TFolders builds one TFolder per folders row, and each TFolder owns a
 * TLocalMessage for each of its messages rows. A TLocalMessage caches ID, Subject, Newsgroups,
 * Date and References; every other column is read or written in the database on each call. TFolder
 * reports each change to its message list to listeners as a before/after pair of row events.
 * Moving a message copies its row into the target folder, deletes the source row and frees the
 * object.
 */
#include "model/folders.h"

#include "base/assertion.h"
#include "base/log.h"
#include "store/database.h"
#include "store/settings.h"

#include <utility>

namespace vantor {

namespace {
const QString kMessages = QStringLiteral("messages");
const QString kFolders = QStringLiteral("folders");
} // namespace

// ---------------------------------------------------------------------------
// TLocalMessage

TLocalMessage::TLocalMessage(qint64 id, const QString &subject, const QString &newsgroups, double date)
    : m_id(id), m_subject(subject), m_newsgroups(newsgroups), m_date(date)
{
    // References is read from the row here, while the other cached fields come from the caller.
    m_references = ReadReferences();
}

QString TLocalMessage::textColumn(const char *column) const
{
    // The column is one of the fixed names of this class.
    Query q(kMessages, QStringLiteral("select \"%1\" from messages where ID = :ID").arg(QLatin1String(column)));
    q.Bind(QStringLiteral(":ID"), m_id);
    // An empty string comes back when no row has this ID.
    return q.Next() ? q.AsString(0) : QString();
}

void TLocalMessage::setColumn(const char *column, const QVariant &value)
{
    UpdateColumn(kMessages, column, m_id, value);
}

void TLocalMessage::SetSubject(const QString &value)
{
    // The row is written before the cached field, so the cache changes only after the update
    // returns.
    setColumn("Subject", value);
    m_subject = value;
}

void TLocalMessage::SetNewsgroups(const QString &value)
{
    setColumn("Newsgroups", value);
    m_newsgroups = value;
}

void TLocalMessage::SetDate(double value)
{
    setColumn("Date", value);
    m_date = value;
}

void TLocalMessage::SetReferences(const QString &value)
{
    setColumn("References", value);
    m_references = value;
}

QString TLocalMessage::ReadReferences() const { return textColumn("References"); }

QStringList TLocalMessage::Body() const
{
    Query q(kMessages, QStringLiteral("select body from messages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), m_id);
    // An empty list comes back when the row no longer exists.
    return q.Next() ? q.Lines(QStringLiteral("body")) : QStringList();
}

void TLocalMessage::SetBody(const QStringList &lines)
{
    Query q(kMessages, QStringLiteral("update messages set body = :body where ID = :ID"));
    // JoinLines gives UTF-8 bytes, decoded back to a QString for binding; Body splits the stored
    // text into lines again.
    q.Bind(QStringLiteral(":body"), QString::fromUtf8(JoinLines(lines)));
    q.Bind(QStringLiteral(":ID"), m_id);
    q.Exec();
}

QString TLocalMessage::Server() const { return textColumn("Server"); }
void TLocalMessage::SetServer(const QString &value) { setColumn("Server", value); }

qint64 TLocalMessage::Identity() const
{
    Query q(kMessages, QStringLiteral("select Identity from messages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), m_id);
    // -1 stands for no identity, both for a NULL column and for a missing row; NewMessage stores
    // -1 directly.
    if (!q.Next() || q.IsNull(0))
        return -1;
    return q.AsInteger(0);
}

void TLocalMessage::SetIdentity(qint64 value) { setColumn("Identity", value); }
QString TLocalMessage::CC() const { return textColumn("CC"); }
void TLocalMessage::SetCC(const QString &value) { setColumn("CC", value); }
QString TLocalMessage::Headers() const { return textColumn("Headers"); }
void TLocalMessage::SetHeaders(const QString &value) { setColumn("Headers", value); }

QStringList TLocalMessage::Attachments() const
{
    Query q(kMessages, QStringLiteral("select attachments from messages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), m_id);
    return q.Next() ? q.Lines(QStringLiteral("attachments")) : QStringList();
}

void TLocalMessage::SetAttachments(const QStringList &lines)
{
    setColumn("Attachments", QString::fromUtf8(JoinLines(lines)));
}

QString TLocalMessage::FollowUpTo() const { return textColumn("FollowUpTo"); }
void TLocalMessage::SetFollowUpTo(const QString &value) { setColumn("FollowUpTo", value); }

// ---------------------------------------------------------------------------
// TFolder

TFolder::TFolder(const QString &folderName) : m_folderName(folderName)
{
    // The name match ignores letter case; when no row matches, m_id and m_displayName keep their
    // initial values.
    Query q(kFolders, QStringLiteral("select ID, DisplayName from folders where FolderName = :FolderName collate nocase"));
    q.Bind(QStringLiteral(":FolderName"), folderName);
    if (q.Next()) {
        m_id = q.AsInteger(0);
        m_displayName = q.AsString(1);
    }
    LoadMessages();
}

TFolder::~TFolder()
{
    // The list is emptied before calling out, so a listener that calls RemoveListener from
    // FolderDestroyed does not change the list being walked.
    const QList<TFolderListener *> listeners = std::exchange(m_listeners, {});
    for (TFolderListener *l : listeners)
        l->FolderDestroyed();
    // The folder owns its messages and frees them after telling listeners.
    qDeleteAll(m_messages);
}

void TFolder::AddListener(TFolderListener *listener)
{
    // Null and already registered listeners are ignored, so each one hears each event once.
    if (listener && !m_listeners.contains(listener))
        m_listeners.append(listener);
}

void TFolder::RemoveListener(TFolderListener *listener)
{
    m_listeners.removeAll(listener);
}

void TFolder::NotifyChanged(TLocalMessage *message)
{
    // Only messages this folder holds are reported.
    if (message && m_messages.contains(message))
        notify([message](TFolderListener *l) { l->MessagesChanged({message}); });
}

void TFolder::append(TLocalMessage *message)
{
    // The message goes at the end, so its row is the current count: with 3 messages the new row is
    // 3.
    const int row = int(m_messages.size());
    notify([row](TFolderListener *l) { l->RowsAboutToBeInserted(row, row); });
    m_messages.append(message);
    notify([row](TFolderListener *l) { l->RowsInserted(row, row); });
}

bool TFolder::IsFixed() const
{
    // These four names are the fixed folders that RemoveFolder refuses; the comparison is exact,
    // unlike the case-blind lookups.
    return m_folderName == QLatin1String("Sent Items") || m_folderName == QLatin1String("Outbox")
           || m_folderName == QLatin1String("Deleted") || m_folderName == QLatin1String("Drafts");
}

void TFolder::SetDisplayName(const QString &value)
{
    // A blank name is refused through assertionFailed; the update matches FolderName exactly, not
    // case-blind as the constructor does.
    if (value.isEmpty())
        assertionFailed(QStringLiteral("New display name cannot be blank"), "Folder", __LINE__);
    Query q(kFolders, QStringLiteral("update folders set DisplayName = :DisplayName where FolderName = :FolderName"));
    q.Bind(QStringLiteral(":DisplayName"), value);
    q.Bind(QStringLiteral(":FolderName"), m_folderName);
    q.Exec();
    m_displayName = value;
}

void TFolder::LoadMessages()
{
    // Old rows are reported removed and freed before reloading; with 5 messages listeners get rows
    // 0 to 4.
    if (const int shown = int(m_messages.size()); shown > 0) {
        notify([shown](TFolderListener *l) { l->RowsAboutToBeRemoved(0, shown - 1); });
        qDeleteAll(m_messages);
        m_messages.clear();
        notify([shown](TFolderListener *l) { l->RowsRemoved(0, shown - 1); });
    }
    QList<std::tuple<qint64, QString, QString, double>> rows;
    {
        Query q(kMessages, QStringLiteral("select ID, Subject, Newsgroups, Date from messages where FolderID = :FolderID"));
        q.Bind(QStringLiteral(":FolderID"), m_id);
        while (q.Next())
            rows.append({q.AsInteger(0), q.AsString(1), q.AsString(2), q.AsDouble(3)});
    }
    // An empty folder sends no insert events, which would otherwise name rows 0 to -1.
    if (rows.isEmpty())
        return;
    const int count = int(rows.size());
    notify([count](TFolderListener *l) { l->RowsAboutToBeInserted(0, count - 1); });
    for (const auto &[id, subject, newsgroups, date] : std::as_const(rows))
        m_messages.append(new TLocalMessage(id, subject, newsgroups, date));
    notify([count](TFolderListener *l) { l->RowsInserted(0, count - 1); });
}

TLocalMessage *TFolder::FindMessage(qint64 id) const
{
    // Linear search by row ID; null when this folder holds no such message.
    for (TLocalMessage *m : m_messages) {
        if (m->ID() == id)
            return m;
    }
    return nullptr;
}

TLocalMessage *TFolder::NewMessage()
{
    qint64 id = 0;
    {
        // A new row gets Identity -1, meaning none, and the default encoding from the settings.
        Query q(kMessages, QStringLiteral("insert into messages(FolderID, Identity, Encoding) "
                                          "values(:FolderID, -1, :Encoding)"));
        q.Bind(QStringLiteral(":FolderID"), m_id);
        q.Bind(QStringLiteral(":Encoding"), Settings().DefaultEncoding());
        q.Exec();
        id = q.LastInsertId();
    }
    auto *message = new TLocalMessage(id, QString(), QString(), 0.0);
    // The new message is appended and announced; the folder owns it from here.
    append(message);
    return message;
}

bool TFolder::CopyMessage(const TLocalMessage *message)
{
    try {
        if (!message)
            assertionFailed(QStringLiteral("Cannot copy a NULL message"), "Folder", __LINE__);
        // Every column goes along: a message moved out of the Outbox and
        // back, or re-edited from Sent Items, must still know its account,
        // its CC, its encoding and its Followup-To.
        QString subject, newsgroups;
        double date = 0;
        {
            // The cached fields are read first; a source row that no longer exists makes the copy
            // fail before anything is inserted.
            Query src(kMessages, QStringLiteral("select Subject, Newsgroups, Date from messages where ID = :ID"));
            src.Bind(QStringLiteral(":ID"), message->ID());
            if (!src.Next())
                return false;
            subject = src.AsString(0);
            newsgroups = src.AsString(1);
            date = src.AsDouble(2);
        }
        qint64 id = 0;
        {
            // Insert-select copies the row inside the database, so only FolderID changes and the
            // copy gets its own new ID.
            Query q(kMessages, QStringLiteral("insert into messages(FolderID, MessageID, Subject, Date, Newsgroups, "
                                              "Body, Attachments, Headers, Server, \"References\", Identity, CC, "
                                              "Encoding, FollowUpTo) select :FolderID, MessageID, Subject, Date, "
                                              "Newsgroups, Body, Attachments, Headers, Server, \"References\", "
                                              "Identity, CC, Encoding, FollowUpTo from messages where ID = :ID"));
            q.Bind(QStringLiteral(":FolderID"), m_id);
            q.Bind(QStringLiteral(":ID"), message->ID());
            q.Exec();
            id = q.LastInsertId();
        }
        append(new TLocalMessage(id, subject, newsgroups, date));
        return true;
    } catch (const AssertionFailure &e) {
        LogException(QString(), e);
        return false;
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Copying a message: "), e);
        return false;
    }
}

bool TFolder::DeleteMessage(TLocalMessage *message)
{
    if (!message)
        return false;
    try {
        Query q(kMessages, QStringLiteral("delete from messages where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), message->ID());
        q.Exec();
        // The table row is deleted even when this folder does not hold the object; only a held
        // message is taken out of the list and announced, and it is not freed here.
        if (const int row = int(m_messages.indexOf(message)); row >= 0) {
            notify([row](TFolderListener *l) { l->RowsAboutToBeRemoved(row, row); });
            m_messages.removeAt(row);
            notify([row](TFolderListener *l) { l->RowsRemoved(row, row); });
        }
        return true;
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Deleting a message: "), e);
        return false;
    }
}

bool TFolder::MoveMessage(TLocalMessage *message, TFolder &target)
{
    // Only a message of this folder is this folder's to free.
    if (!message || !m_messages.contains(message) || !target.CopyMessage(message) || !DeleteMessage(message))
        return false;
    // DeleteMessage took it out of the list without freeing it, so it is freed here.
    delete message;
    return true;
}

// ---------------------------------------------------------------------------
// TFolders

TFolders::TFolders()
{
    // The names query finishes before the TFolder constructors run their own queries.
    QStringList names;
    {
        Query q(kFolders, QStringLiteral("select FolderName from folders order by ID"));
        while (q.Next())
            names.append(q.AsString(0));
    }
    for (const QString &name : std::as_const(names))
        m_folders.append(new TFolder(name));
}

TFolders::~TFolders()
{
    Clear();
}

void TFolders::Clear()
{
    // Deleting each folder sends FolderDestroyed to its listeners and frees its messages.
    qDeleteAll(m_folders);
    m_folders.clear();
}

TFolder *TFolders::FolderByName(const QString &name) const
{
    for (TFolder *f : m_folders) {
        // Lookup ignores letter case: "drafts" finds "Drafts".
        if (f->FolderName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

TFolder *TFolders::AddFolder(const QString &name)
{
    // A name already present in any letter case returns null and inserts nothing.
    if (FolderByName(name))
        return nullptr;
    {
        // The display name starts equal to the folder name.
        Query q(kFolders, QStringLiteral("insert into folders(FolderName, DisplayName) values(:FolderName, :DisplayName)"));
        q.Bind(QStringLiteral(":FolderName"), name);
        q.Bind(QStringLiteral(":DisplayName"), name);
        q.Exec();
    }
    auto *folder = new TFolder(name);
    m_folders.append(folder);
    return folder;
}

bool TFolders::RemoveFolder(TFolder *folder)
{
    if (!folder)
        return false;
    try {
        // Fixed folders are refused before any row is deleted.
        if (folder->IsFixed())
            assertionFailed(QStringLiteral("This folder cannot be removed"), "Folder", __LINE__);
        {
            // The folder's messages go first, then its folder row, both matched by the folder's
            // ID.
            Query q(kMessages, QStringLiteral("delete from Messages where FolderID = :FolderID"));
            q.Bind(QStringLiteral(":FolderID"), folder->ID());
            q.Exec();
        }
        {
            Query q(kFolders, QStringLiteral("delete from Folders where ID = :ID"));
            q.Bind(QStringLiteral(":ID"), folder->ID());
            q.Exec();
        }
        // The folder is freed only when this list held it; a pointer from elsewhere loses its rows
        // but stays alive.
        if (m_folders.removeOne(folder))
            delete folder;
        return true;
    } catch (const std::exception &e) {
        LogException(QString(), e);
        return false;
    }
}

} // namespace vantor
