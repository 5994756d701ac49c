#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vantor {

// One row of the messages table (an outgoing or saved message). Only what
// the folder list shows lives in memory; every other column is read or
// written by its accessor, one statement each, at once.
class TLocalMessage {
public:
    // References is read from the row here.
    TLocalMessage(qint64 id, const QString &subject, const QString &newsgroups, double date);

    qint64 ID() const { return m_id; }
    const QString &Subject() const { return m_subject; }
    const QString &Newsgroups() const { return m_newsgroups; }
    double Date() const { return m_date; }
    const QString &References() const { return m_references; }

    void SetSubject(const QString &value);
    void SetNewsgroups(const QString &value);
    void SetDate(double value);
    void SetReferences(const QString &value);
    QString ReadReferences() const;

    QStringList Body() const;
    void SetBody(const QStringList &lines);
    QString Server() const;
    void SetServer(const QString &value);
    qint64 Identity() const; // -1: the default identity
    void SetIdentity(qint64 value);
    QString CC() const;
    void SetCC(const QString &value);
    QString Headers() const;
    void SetHeaders(const QString &value);
    QStringList Attachments() const;
    void SetAttachments(const QStringList &lines);
    QString FollowUpTo() const;
    void SetFollowUpTo(const QString &value);

    // Filled by article composition: one complete article text per article.
    QStringList Articles;
    // Set by the cancel command: the article is a cancel of CancelTarget.
    bool Cancel = false;
    QString CancelTarget;
    // yEnc part files while composing with splitting (null when unused).
    std::unique_ptr<QStringList> PartFiles;

private:
    QString textColumn(const char *column) const;
    void setColumn(const char *column, const QVariant &value);

    qint64 m_id;
    QString m_subject;
    QString m_newsgroups;
    double m_date;
    QString m_references;
};

// What a local folder tells the views over its flat list, in the shape an
// item model forwards: rows first..last, told before and after the folder
// changes them. A reload comes as the old rows removed and the new ones
// inserted. User-interface thread; a listener must not change the folder.
class TFolderListener {
public:
    virtual ~TFolderListener() = default;
    virtual void RowsAboutToBeInserted(int first, int last) = 0;
    virtual void RowsInserted(int first, int last) = 0;
    virtual void RowsAboutToBeRemoved(int first, int last) = 0;
    virtual void RowsRemoved(int first, int last) = 0;
    // Messages whose shown values (subject, groups, date) changed.
    virtual void MessagesChanged(const QList<TLocalMessage *> &messages) = 0;
    // The folder is being freed: drop every reference to it.
    virtual void FolderDestroyed() {}
};

// A local folder with its messages, in the order the table returns them.
class TFolder {
public:
    // Finds the folder's row by name, then loads its messages.
    explicit TFolder(const QString &folderName);
    ~TFolder();
    TFolder(const TFolder &) = delete;
    TFolder &operator=(const TFolder &) = delete;

    qint64 ID() const { return m_id; }
    const QString &FolderName() const { return m_folderName; }
    const QString &DisplayName() const { return m_displayName; }
    // Throws AssertionFailure "New display name cannot be blank".
    void SetDisplayName(const QString &value);
    bool IsFixed() const;

    void LoadMessages();
    int MessageCount() const { return int(m_messages.size()); }
    TLocalMessage *Messages(int index) const { return m_messages.at(index); }
    TLocalMessage *FindMessage(qint64 id) const;
    TLocalMessage *NewMessage();
    // Copies the row, every column, into this folder.
    bool CopyMessage(const TLocalMessage *message);
    // Deletes the row and takes the object out of the list; the caller frees it.
    bool DeleteMessage(TLocalMessage *message);
    // Copies the message (one of this folder's) into target, then deletes it
    // here and frees it. False when a step failed; a failed copy leaves the
    // message here.
    bool MoveMessage(TLocalMessage *message, TFolder &target);

    // Views over the folder (not owned; a listener removes itself before it goes).
    void AddListener(TFolderListener *listener);
    void RemoveListener(TFolderListener *listener);
    // For callers that changed a message's subject, groups or date.
    void NotifyChanged(TLocalMessage *message);

private:
    template <typename F>
    void notify(F &&f)
    {
        const QList<TFolderListener *> listeners = m_listeners; // a listener may leave from a call
        for (TFolderListener *l : listeners)
            f(l);
    }
    void append(TLocalMessage *message);

    QList<TFolderListener *> m_listeners;
    qint64 m_id = -1;
    QString m_folderName;
    QString m_displayName;
    QList<TLocalMessage *> m_messages;
};

// The local folders in table order; names compare without letter case.
class TFolders {
public:
    TFolders();
    ~TFolders();
    TFolders(const TFolders &) = delete;
    TFolders &operator=(const TFolders &) = delete;

    int Count() const { return int(m_folders.size()); }
    TFolder *Items(int index) const { return m_folders.at(index); }
    TFolder *FolderByName(const QString &name) const;
    // Null when a folder of that name (any letter case) exists.
    TFolder *AddFolder(const QString &name);
    // False for the four fixed folders and on errors.
    bool RemoveFolder(TFolder *folder);
    void Clear();

private:
    QList<TFolder *> m_folders;
};

} // namespace vantor
