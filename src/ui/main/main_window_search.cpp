// Find, index and decode: the find box, the Find and Index Messages windows,
// decoding attachments with its progress window, saving and printing the
// preview, and the web search of the preview's selection.
#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/log.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/settings.h"
#include "ui/dialogs/decode/decoding_progress.h"
#include "ui/dialogs/search/find_message.h"
#include "ui/dialogs/search/index_messages.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/main/message_pane.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/html_view.h"
#include "ui/preview/message_preview.h"
#include "ui/widgets/input_text.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTime>
#include <QTreeView>
#include <QUrl>

namespace vantor {

namespace {

// The preview's selection as one line of text.
QString selectedPreviewText(const THTMLView *view)
{
    return view->textCursor().selectedText().trimmed();
}

} // namespace

void TMain::wireSearchAndDecode()
{
    // The decode, save, print and Find paths below reach the user only through these hooks, never
    // by opening the dialogs themselves.
    m_searchPrompts.folder = [this](const QString &title) { return BrowseForFolder(this, title); };
    m_searchPrompts.saveFile = [this](const QString &caption, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, QString(), filter);
    };
    m_searchPrompts.inform = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };
    // The preview dialog emits paintRequested each time it needs pages and renders through the
    // given function; only Accepted counts as printed, and the connection ends with the local
    // dialog.
    m_searchPrompts.print = [this](QPrinter &printer, const std::function<void(QPrinter *)> &render) {
        QPrintPreviewDialog preview(&printer, this);
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, render);
        return preview.exec() == QDialog::Accepted;
    };
    buildFindBox();

    TMainActions &a = *m_actions;
    // The session goes before the window at finish-up: looked up at each call.
    auto live = [this] { return m_session && !m_session->Finished(); };
    // True only while a message list is shown and its focused message has its body downloaded;
    // Save as HTML and Print share this rule.
    auto downloadedShown = [this, live] {
        const TNewsMessage *m = live() && m_messageListShown ? FocusedMessage() : nullptr;
        return m && m->Downloaded();
    };
    // m_decoding keeps this disabled while a decode runs, so only one decode runs at a time;
    // decodeAttachments checks the same things again.
    a.SetCommand(QStringLiteral("DecodeBinary"), [this] { decodeAttachments(); }, [this, live] {
        return live() && !m_decoding && m_messagePane->Context().group && FocusedMessage();
    });
    a.SetCommand(QStringLiteral("SaveAsHTML"), [this] { saveAsHtml(); }, downloadedShown);
    a.SetCommand(QStringLiteral("PrintMessage"), [this] { printMessage(); }, downloadedShown);
    // Modal; the results are shown only when the window is accepted, and the command is disabled
    // until at least one server exists.
    a.SetCommand(QStringLiteral("FindMessages"), [this] {
        TFindMessage find(m_session->Commands(), m_session->Servers(), this);
        find.SetInform(m_searchPrompts.inform);
        if (find.exec() == QDialog::Accepted)
            ShowFoundMessages();
    }, [this, live] { return live() && m_session->Servers().Count() > 0; });
    a.SetCommand(QStringLiteral("PerformIndex"), [this] { rebuildIndex(); }, live);

    // The action is kept so the caption function can retitle and enable it on each selection
    // change.
    QAction *webSearch = a.Action(QStringLiteral("GoogleSelected"));
    a.SetCommand(QStringLiteral("GoogleSelected"), [this] {
        const QString phrase = selectedPreviewText(m_htmlView);
        // The empty check repeats the enable rule; the address comes from
        // TCommands::WebSearchAddress and is parsed from UTF-8 in strict mode.
        if (!phrase.isEmpty())
            QDesktopServices::openUrl(QUrl::fromEncoded(TCommands::WebSearchAddress(phrase).toUtf8(), QUrl::StrictMode));
    }, [this] { return !selectedPreviewText(m_htmlView).isEmpty(); });
    auto caption = [this, webSearch] {
        const QString phrase = selectedPreviewText(m_htmlView);
        // The selection goes in place of the %%PHRASE%% marker in the caption text; with nothing
        // selected the marker is replaced by an empty string.
        webSearch->setText(MainText("GoogleSelectedMessage").replace(QStringLiteral("%%PHRASE%%"), phrase));
        webSearch->setEnabled(!phrase.isEmpty());
    };
    connect(m_htmlView, &THTMLView::selectionChanged, this, caption);
    // Run once now so the caption and enabled state match the selection before any change is
    // signalled.
    caption();
}

void TMain::buildFindBox()
{
    auto *box = new QLineEdit(menuBar());
    box->setObjectName(QStringLiteral("FindBox"));
    box->setPlaceholderText(QStringLiteral("Find Messages"));
    box->setAccessibleName(QStringLiteral("Find Messages"));
    box->setClearButtonEnabled(true);
    box->setMinimumWidth(180);
    // The box sits in the menu bar's top right corner, so it needs no toolbar.
    menuBar()->setCornerWidget(box, Qt::TopRightCorner);
    // The text is passed untrimmed; QuickSearch trims it only to test for a blank phrase.
    connect(box, &QLineEdit::returnPressed, this, [this, box] { QuickSearch(box->text()); });
}

void TMain::QuickSearch(const QString &phrase)
{
    // A blank phrase or a missing or finished session does nothing, and the cursor is never
    // overridden on these paths.
    if (phrase.trimmed().isEmpty() || !m_session || m_session->Finished())
        return;
    QElapsedTimer took;
    took.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Pending events run so the wait cursor is drawn before the search; user input is held back so
    // no command starts in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_session->Commands().QuickSearch(phrase, nullptr);
    ShowFoundMessages();
    // The elapsed milliseconds become a time of day, so 1234 ms logs as 00:00:01.234.
    WriteLog(QStringLiteral("Quick search took ") +
             QTime(0, 0).addMSecs(int(took.elapsed())).toString(QStringLiteral("hh:mm:ss.zzz")));
    // Pairs with setOverrideCursor above; nothing between the two returns early.
    QApplication::restoreOverrideCursor();
}

void TMain::ShowFoundMessages()
{
    const QModelIndex found = m_folderModel->Head(3);
    m_folderTree->setFocus();
    // setCurrentIndex to the index already current signals no change, so the entry is reloaded
    // directly; otherwise moving the current index loads it.
    if (m_folderTree->currentIndex() == found)
        ReloadSelectedEntry();
    else
        m_folderTree->setCurrentIndex(found);
    // ClearAndSelect leaves the found entry as the only selected row, also when it was already
    // current.
    m_folderTree->selectionModel()->select(found, QItemSelectionModel::ClearAndSelect);
}

TDecodingProgress *TMain::DecodingProgress() const
{
    // Null unless a decode in a binaries group created the window and decodeFinished has not yet
    // run.
    return m_decodingProgress;
}

void TMain::decodeAttachments()
{
    TNewsgroup *group = m_messagePane->Context().group;
    TNewsMessage *focused = FocusedMessage();
    // The same conditions as the DecodeBinary enable rule, checked again at run time.
    if (!group || !focused || m_decoding)
        return;
    const TResult<QList<TDecodeArticle>> set = TCommands::BinaryArticleSet(*group, *focused);
    // A failed lookup shows its error and stops before any folder is asked for.
    if (!set.ok()) {
        m_searchPrompts.inform(set.error);
        return;
    }
    // Outside a binaries group a message without its body has nothing to give.
    if (set.value.isEmpty())
        return;
    // With the single attachment directory setting on, the configured folder (with a trailing
    // separator) is used without asking; otherwise the user picks one, and cancelling gives an
    // empty path.
    const QString folder = Settings().SingleAttachmentDirectory()
                               ? WithTrailingSeparator(Settings().AttachmentDirectory())
                               : m_searchPrompts.folder(MainText("SelectBinaryTarget"));
    if (folder.isEmpty())
        return;
    // The progress window is shown only for binaries groups; elsewhere the decode runs without one
    // and the percent callback finds a null pointer.
    if (group->IsBinaries()) {
        // Made on first use and reused if still present; decodeFinished deletes it and nulls the
        // pointer, so the next binaries decode makes a fresh one.
        if (!m_decodingProgress)
            m_decodingProgress = new TDecodingProgress(this);
        m_decodingProgress->SetPercent(0);
        m_decodingProgress->show();
        m_panel0->setText(QStringLiteral("Decoding binary..."));
    }
    // Set before UpdateEnabled so DecodeBinary goes disabled for the whole decode; only
    // decodeFinished clears it.
    m_decoding = true;
    m_actions->UpdateEnabled();
    // The percent callback checks the pointer because it is null outside binaries groups; the
    // finish callback passes on only the outcome's error text.
    TCommands::StartDecode(
        set.value, folder, this,
        [this](int percent) {
            if (m_decodingProgress)
                m_decodingProgress->SetPercent(percent);
        },
        [this](const TDecodeOutcome &outcome) { decodeFinished(outcome.Error); });
}

void TMain::decodeFinished(const QString &error)
{
    m_decoding = false;
    if (m_decodingProgress) {
        m_decodingProgress->hide();
        // Deleted later rather than at once, and the pointer is nulled so no later callback
        // reaches it.
        m_decodingProgress->deleteLater();
        m_decodingProgress = nullptr;
    }
    // A failure is only written to the log; the status text says finished either way.
    if (!error.isEmpty())
        WriteLog(QStringLiteral("Decoding failed: ") + error);
    m_panel0->setText(QStringLiteral("Finished decoding binary"));
    // The preview lists the files now recorded (and shows the pictures).
    RefreshMessageList();
    m_actions->UpdateEnabled();
}

void TMain::saveAsHtml()
{
    const TNewsMessage *focused = FocusedMessage();
    // The same rule as the enable check: no focused message or no body means nothing to save.
    if (!focused || !focused->Downloaded())
        return;
    const QString path = m_searchPrompts.saveFile(QStringLiteral("Save as HTML"),
                                                  QStringLiteral("HTML Files (*.html *.htm);;All Files (*)"));
    if (path.isEmpty())
        return;
    // The page comes from BuildPreviewPage, the builder the pane's preview uses, with the shown
    // list's binaries flag, and is written as UTF-8.
    const QByteArray page = BuildPreviewPage(*focused, m_messagePane->Context().binaries).html.toUtf8();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit; a failed open,
    // a short write or a failed commit reports the path with the file's error, and without commit
    // the existing file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
        m_searchPrompts.inform(QStringLiteral("Could not save %1: %2").arg(path, file.errorString()));
}

void TMain::printMessage()
{
    const TNewsMessage *focused = FocusedMessage();
    if (!focused || !focused->Downloaded())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // The page range is preset to 1 through 9999.
    printer.setFromTo(1, 9999);
    // Prints the HTML view's document as the preview shows it, unlike saveAsHtml, which builds the
    // page again.
    m_searchPrompts.print(printer, [this](QPrinter *p) { m_htmlView->document()->print(p); });
}

void TMain::rebuildIndex()
{
    // The flag is read and cleared in one step, so an auto-start request applies to this one
    // rebuild only.
    const bool autoStart = std::exchange(m_indexAutoStart, false);
    TCommands &commands = m_session->Commands();
    // The rebuild empties the index the background indexer writes to.
    commands.StopBackgroundIndexer();
    {
        // Scoped so the index window is destroyed before the background indexer starts again.
        TIndexMessages window(autoStart, this);
        window.exec();
    }
    // The indexer restarts however the index window was closed.
    commands.StartBackgroundIndexer();
}

} // namespace vantor
