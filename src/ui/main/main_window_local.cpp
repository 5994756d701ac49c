// The local message list: a local folder's messages, their preview, and
// deleting and moving them.
#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/lang.h"
#include "base/log.h"
#include "content/text_to_html.h"
#include "model/content_options.h"
#include "model/folders.h"
#include "store/settings.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/models/local_message_model.h"
#include "ui/preview/html_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTime>
#include <QTreeView>
#include <QTreeWidget>

namespace vantor {

namespace {

const QString kDeleted = QStringLiteral("Deleted");

// The wait cursor and a status text for as long as a change of the list runs.
class BusyStatus {
public:
    BusyStatus(QLabel *panel, const QString &text) : m_panel(panel)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_panel->setText(text);
    }
    ~BusyStatus()
    {
        m_panel->clear();
        QApplication::restoreOverrideCursor();
    }
    BusyStatus(const BusyStatus &) = delete;
    BusyStatus &operator=(const BusyStatus &) = delete;

private:
    QLabel *m_panel;
};

// Delete in the local list deletes its selected messages, whatever command
// the key is the shortcut of elsewhere in the window.
class DeleteKeyFilter : public QObject {
public:
    DeleteKeyFilter(QObject *parent, std::function<void()> onDelete) : QObject(parent), m_onDelete(std::move(onDelete)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Delete || key->modifiers() != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        event->accept();
        if (event->type() == QEvent::KeyPress)
            m_onDelete();
        return event->type() == QEvent::KeyPress;
    }

private:
    std::function<void()> m_onDelete;
};

} // namespace

void TMain::wireLocalList()
{
    m_localTree->setDragDropMode(QAbstractItemView::DragOnly);
    connect(m_localTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showLocalMessage(); });
    // Re-opening in the editor comes with the editor; until then the
    // command stays disabled and this does nothing.
    connect(m_localTree, &QTreeView::doubleClicked, this,
            [this] { m_actions->Action(QStringLiteral("ReEdit"))->trigger(); });
    m_actions->SetCommand(
        QStringLiteral("EmptyFolder"),
        [this] {
            m_localTree->selectAll();
            DeleteLocalMessages();
        },
        [this] { return m_localModel->Folder() != nullptr; });
    wireFolderCommands();
    m_localTree->installEventFilter(new DeleteKeyFilter(m_localTree, [this] {
        try {
            DeleteLocalMessages();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("Deleting local messages"), e);
        }
    }));
}

void TMain::ShowLocalFolder(TFolder *folder)
{
    if (!folder) {
        m_localModel->SetFolder(nullptr);
        return;
    }
    WriteLog(QStringLiteral("Displaying local messages for folder ") + folder->DisplayName());
    QElapsedTimer taken;
    taken.start();
    m_localModel->SetFolder(folder);
    const QHeaderView *header = m_localTree->header();
    m_localSort->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    WriteLog(QStringLiteral("Finished local messages for folder ") + folder->DisplayName());
    WriteLog(QStringLiteral("Time taken = ") +
             QTime(0, 0).addMSecs(int(taken.elapsed())).toString(QStringLiteral("hh:mm:ss:zzz")));
}

void TMain::showLocalMessage()
{
    const TLocalMessage *message = m_localModel->Message(m_localSort->mapToSource(m_localTree->currentIndex()));
    m_attachments->clear();
    m_attachments->hide();
    if (!message) {
        ShowInfoPage();
        return;
    }
    try {
        // The rows hold text already decoded when the message was written,
        // so there is no character set left to convert from.
        // Styled and laid out as the news preview is: a header block of
        // lines, each ending with its line break, then the body.
        TTextToHTML page;
        page.SetStyle(DisplayStyleFromSettings());
        page.SetHeader(ReplacePlaceholder(MainText("SubjectHeader"), QStringLiteral("%%SUBJECT%%"), message->Subject()) +
                       QStringLiteral("\r\n") +
                       ReplacePlaceholder(MainText("NewsgroupsHeader"), QStringLiteral("%%NEWSGROUPS%%"),
                                          message->Newsgroups()) +
                       QStringLiteral("\r\n"));
        page.SetBody(message->Body().join(QStringLiteral("\r\n")));
        // A local message is the user's text, but text all the same: its
        // links follow the link rules and it commands nothing.
        m_htmlView->ShowArticlePage(page.GetHTML());
        for (const QString &path : message->Attachments()) {
            const QFileInfo file(path.trimmed());
            if (path.trimmed().isEmpty() || !file.isFile())
                continue;
            auto *row = new QTreeWidgetItem(m_attachments, {file.fileName(), QString::number(file.size())});
            row->setData(0, Qt::UserRole, file.absoluteFilePath());
            row->setToolTip(0, file.absoluteFilePath());
        }
        m_attachments->setVisible(m_attachments->topLevelItemCount() > 0);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("LocalMessageTree"), e);
    }
}

void TMain::DeleteLocalMessages()
{
    TFolder *shown = m_localModel->Folder();
    if (!shown || !m_session)
        return;
    QList<TLocalMessage *> selected;
    for (const QModelIndex &row : m_localTree->selectionModel()->selectedRows())
        if (TLocalMessage *message = m_localModel->Message(m_localSort->mapToSource(row)))
            selected << message;
    if (selected.isEmpty())
        return;
    {
        BusyStatus busy(m_panel0, MainText("DeletingMessage"));
        if (shown->FolderName() != kDeleted) {
            TFolder *deleted = m_session->Folders().FolderByName(kDeleted);
            for (TLocalMessage *message : selected)
                if (deleted)
                    shown->MoveMessage(message, *deleted);
        } else {
            bool confirm = true;
            try {
                confirm = Settings().ConfirmTrash();
            } catch (const std::exception &e) {
                LogException(QString(), e);
            }
            if (confirm && !m_ask(MainText("TrashPrompt")))
                return;
            for (TLocalMessage *message : selected)
                if (shown->DeleteMessage(message))
                    delete message;
        }
    }
    ShowInfoPage();
}

void TMain::moveLocalMessages(const QList<qint64> &ids, TFolder *target)
{
    TFolder *shown = m_localModel->Folder();
    if (!shown || !target || target == shown)
        return;
    BusyStatus busy(m_panel0, MainText("MovingMessage"));
    for (qint64 id : ids)
        if (TLocalMessage *message = shown->FindMessage(id))
            shown->MoveMessage(message, *target);
}

// The local folder commands. Each acts on the folder shown in the local
// list (the focused folder entry), then builds the folder list again.
void TMain::wireFolderCommands()
{
    auto shown = [this] { return m_localModel->Folder(); };
    auto guardedRebuild = [this](const char *what, const std::function<void()> &change) {
        try {
            change();
        } catch (const std::exception &e) {
            LogException(QString::fromLatin1(what), e);
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
            return;
        }
        RebuildFolderList();
    };
    m_actions->SetCommand(QStringLiteral("AddNewFolder"), [this, guardedRebuild] {
        if (!m_session)
            return;
        const std::optional<QString> name = m_input(MainText("CreateFolderMsg"), MainText("CreateFolderPrompt"), {});
        if (!name || name->trimmed().isEmpty())
            return;
        guardedRebuild("Adding a folder", [this, &name] { m_session->Folders().AddFolder(name->trimmed()); });
    });
    m_actions->SetCommand(
        QStringLiteral("RenameFolder"),
        [this, shown, guardedRebuild] {
            TFolder *folder = shown();
            if (!folder)
                return;
            const std::optional<QString> name = m_input(QStringLiteral("Rename a local folder"),
                                                        QStringLiteral("Enter the folders new name"),
                                                        folder->DisplayName());
            if (!name || name->trimmed() == folder->DisplayName())
                return;
            guardedRebuild("Renaming a folder", [folder, &name] { folder->SetDisplayName(name->trimmed()); });
        },
        [shown] { return shown() != nullptr; });
    m_actions->SetCommand(
        QStringLiteral("DeleteFolder"),
        [this, shown, guardedRebuild] {
            TFolder *folder = shown();
            if (!folder || !m_session || !m_ask(QStringLiteral("Delete this folder - are you sure ?")))
                return;
            // The list shows the folder's messages: it lets go of them first.
            ShowLocalFolder(nullptr);
            guardedRebuild("Deleting a folder", [this, folder] { m_session->Folders().RemoveFolder(folder); });
        },
        [shown] { return shown() != nullptr && !shown()->IsFixed(); });
}

} // namespace vantor
