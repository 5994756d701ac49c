/*
 * A main window that shows HTML pages from the "help" folder beside the program, with menus, a
 * toolbar and a back and forward history. ShowPage records a page name, shows the window and loads
 * the page through a 25 ms single-shot timer. LoadPage checks the name, falls back to the contents
 * page, gives the text to the pane and records it through parsed. FollowLink sends web and mail
 * links to m_open, turns the reindexnow link into ReindexRequested, and loads relative links as
 * pages. Window position and size are read from the settings when the window is built and written
 * back when it is destroyed.
 */
#include "ui/dialogs/small/help_viewer.h"

#include "base/log.h"
#include "base/paths.h"
#include "store/settings.h"
#include "ui/preview/html_view.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QToolBar>
#include <QUrl>

namespace vantor {

namespace {

constexpr auto ContentsPage = "contents.htm";
constexpr auto SupportPage = "support.htm";

// Runs a settings step and logs any std::exception instead of letting it escape, so a settings
// failure costs only the remembered geometry.
template <typename F>
void guarded(F &&step)
{
    try {
        step();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Help: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

TViewHelp::TViewHelp(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ViewHelp"));
    setWindowTitle(QStringLiteral("Vantor 2 Help"));
    resize(640, 560);
    m_pane = new THTMLView(this);
    m_pane->setObjectName(QStringLiteral("HelpView"));
    m_pane->setSearchPaths({HelpFolder()});
    setCentralWidget(m_pane);
    // By default, web and mail links go to the desktop's handler; SetLinkOpener replaces this.
    m_open = [](const QUrl &link) { QDesktopServices::openUrl(link); };
    connect(m_pane, &QTextBrowser::anchorClicked, this, &TViewHelp::FollowLink);

    // Builds a named action with a theme icon and a caption, whose triggered signal runs the given
    // slot with this window as the context object.
    auto make = [this](const QString &name, const QString &caption, const QString &icon, auto slot) {
        auto *action = new QAction(QIcon::fromTheme(icon), caption, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QAction *contents = make(QStringLiteral("ContentsAction"), QStringLiteral("&Contents"),
                             QStringLiteral("help-contents"), [this] { LoadPage(QLatin1String(ContentsPage)); });
    QAction *support = make(QStringLiteral("SupportAction"), QStringLiteral("&Support"), QStringLiteral("help-hint"),
                            [this] { LoadPage(QLatin1String(SupportPage)); });
    QAction *printAction = make(QStringLiteral("PrintAction"), QStringLiteral("&Print..."),
                                QStringLiteral("document-print"), [this] { print(); });
    QAction *exitAction = make(QStringLiteral("ExitAction"), QStringLiteral("E&xit"), QStringLiteral("window-close"),
                               [this] { close(); });
    QAction *copy = make(QStringLiteral("CopyAction"), QStringLiteral("&Copy"), QStringLiteral("edit-copy"),
                         [this] { m_pane->copy(); });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction *selectAll = make(QStringLiteral("SelectAllAction"), QStringLiteral("Select &All"),
                              QStringLiteral("edit-select-all"), [this] { m_pane->selectAll(); });
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // Clears the selection by writing back a copy of the cursor without one, so the cursor
    // position itself stays.
    QAction *deselect = make(QStringLiteral("DeselectAllAction"), QStringLiteral("&Deselect All"), QString(), [this] {
        QTextCursor cursor = m_pane->textCursor();
        cursor.clearSelection();
        m_pane->setTextCursor(cursor);
    });
    QAction *font = make(QStringLiteral("FontAction"), QStringLiteral("&Font..."), QStringLiteral("preferences-desktop-font"),
                         [this] { chooseFont(); });
    font->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_back = make(QStringLiteral("BackAction"), QStringLiteral("Browse Backward"), QStringLiteral("go-previous"),
                  [this] { Back(); });
    m_forward = make(QStringLiteral("ForwardAction"), QStringLiteral("Browse Forward"), QStringLiteral("go-next"),
                     [this] { Forward(); });

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({contents, support, printAction});
    file->addSeparator();
    file->addAction(exitAction);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions({copy, selectAll, deselect});
    menuBar()->addMenu(QStringLiteral("&View"))->addAction(font);
    QToolBar *bar = addToolBar(QStringLiteral("Help"));
    bar->setObjectName(QStringLiteral("HelpToolbar"));
    bar->addAction(contents);
    bar->addSeparator();
    bar->addActions({m_back, m_forward});
    bar->addSeparator();
    bar->addAction(printAction);

    // The load waits for the event loop so the window can be painted first. A second ShowPage
    // within 25 ms restarts the timer, and only the page last stored in m_pending loads.
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(25);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] { LoadPage(m_pending); });
    restoreGeometrySettings();
    updateHistoryActions();
}

TViewHelp::~TViewHelp()
{
    saveGeometrySettings();
}

QString TViewHelp::HelpFolder()
{
    return QDir(ProgramDir()).filePath(QStringLiteral("help"));
}

bool TViewHelp::IsHelpPageName(const QString &page)
{
    // The name may hold only letters, digits, underscore and hyphen, followed by ".htm" or
    // ".html". For example "support.htm" matches, while "../x.htm" and "sub/x.htm" fail, so a name
    // cannot leave the help folder.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_\\-]+\\.html?$"));
    return name.match(page).hasMatch();
}

void TViewHelp::ShowPage(const QString &page)
{
    m_pending = page;
    show();
    raise();
    activateWindow();
    m_loadTimer.start();
}

void TViewHelp::ShowModal(QWidget *parent, const QString &page)
{
    // The window lives on this stack frame. The local event loop keeps the call here until
    // closeEvent emits Closed, and ApplicationModal blocks the other windows meanwhile.
    TViewHelp help(parent);
    help.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(&help, &TViewHelp::Closed, &loop, &QEventLoop::quit);
    help.ShowPage(page);
    loop.exec();
}

void TViewHelp::closeEvent(QCloseEvent *event)
{
    // Closed is emitted after the base close handling; it is what ends ShowModal's event loop.
    QMainWindow::closeEvent(event);
    Q_EMIT Closed();
}

void TViewHelp::LoadPage(const QString &page)
{
    QString name = page;
    QString path = QDir(HelpFolder()).filePath(name);
    // A name that fails the check or names no file falls back to the contents page. An empty name
    // falls back without a log line.
    if (!IsHelpPageName(name) || !QFileInfo(path).isFile()) {
        if (!page.isEmpty())
            WriteLog(QStringLiteral("Help page not found: ") + page);
        name = QLatin1String(ContentsPage);
        path = QDir(HelpFolder()).filePath(name);
    }
    QFile file(path);
    // If even the contents page cannot be opened, a fixed message is shown and the history is left
    // unchanged.
    if (!file.open(QIODevice::ReadOnly)) {
        m_pane->ShowOwnPage(QStringLiteral("<p>The help pages are missing.</p>"));
        return;
    }
    m_pane->ShowOwnPage(QString::fromUtf8(file.readAll()));
    // The history records the page actually shown, so a page that could not be found is recorded
    // as the contents page.
    parsed(name);
}

QString TViewHelp::CurrentPage() const
{
    // A position of -1 means nothing has been loaded yet, which gives an empty name.
    return m_position >= 0 ? m_history.at(m_position) : QString();
}

void TViewHelp::parsed(const QString &page)
{
    // Loading the current page again adds no entry; this is the case for Back and Forward, which
    // move m_position before they load.
    if (m_position >= 0 && m_history.at(m_position) == page)
        return;
    // A new page after going back drops the forward entries. For example, history [a,b,c] at
    // position 0 followed by page d becomes [a,d] at position 1.
    while (m_history.size() > m_position + 1)
        m_history.removeLast();
    m_history << page;
    m_position = int(m_history.size()) - 1;
    updateHistoryActions();
}

void TViewHelp::Back()
{
    if (!CanGoBack())
        return;
    --m_position;
    LoadPage(m_history.at(m_position));
    updateHistoryActions();
}

void TViewHelp::Forward()
{
    if (!CanGoForward())
        return;
    ++m_position;
    LoadPage(m_history.at(m_position));
    updateHistoryActions();
}

void TViewHelp::updateHistoryActions()
{
    m_back->setEnabled(CanGoBack());
    m_forward->setEnabled(CanGoForward());
}

void TViewHelp::FollowLink(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    // The scheme is lowered first, so "HTTP" and "Mailto" links match too.
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        m_open(link);
        return;
    }
    if (scheme == u"vantor") {
        // Only a vantor link whose host is reindexnow, in any case, does anything; the window
        // closes before the signal. Any other vantor link is ignored.
        if (link.host().compare(u"reindexnow", Qt::CaseInsensitive) == 0) {
            close();
            Q_EMIT ReindexRequested();
        }
        return;
    }
    // Links with any other scheme are logged and not followed, so for example file: links never
    // load.
    if (!scheme.isEmpty()) {
        WriteLog(QStringLiteral("Help: link not followed: ") + link.toString());
        return;
    }
    const QString page = link.path();
    // A link with only a fragment, such as "#top", scrolls within the current page.
    if (page.isEmpty()) {
        if (link.hasFragment())
            m_pane->scrollToAnchor(link.fragment());
        return;
    }
    // The path goes through LoadPage's name check, so "sub/page.htm" lands on the contents page.
    // The fragment then scrolls within whichever page was loaded.
    LoadPage(page);
    if (link.hasFragment())
        m_pane->scrollToAnchor(link.fragment());
}

void TViewHelp::print()
{
    QPrinter printer;
    printer.setFromTo(1, 9999);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        m_pane->print(&printer);
}

void TViewHelp::chooseFont()
{
    bool ok = false;
    // The dialog starts from the pane's current default font. A cancelled dialog leaves the font
    // unchanged, and the choice is not saved to the settings.
    const QFont font = QFontDialog::getFont(&ok, m_pane->document()->defaultFont(), this);
    if (ok)
        m_pane->document()->setDefaultFont(font);
}

void TViewHelp::restoreGeometrySettings()
{
    guarded([this] {
        TSettings &s = Settings();
        const int w = s.HelpWidth(), h = s.HelpHeight(), x = s.HelpLeft(), y = s.HelpTop();
        // Stored sizes of zero or less and negative positions are ignored, which keeps the
        // constructor's 640x560 size and the default placement.
        if (w > 0 && h > 0)
            resize(w, h);
        if (x >= 0 && y >= 0)
            move(x, y);
    });
}

void TViewHelp::saveGeometrySettings() const
{
    guarded([this] {
        TSettings &s = Settings();
        // Called from the destructor, so the geometry is written each time a help window is
        // destroyed, including the modal ones.
        s.SetHelpLeft(x());
        s.SetHelpTop(y());
        s.SetHelpWidth(width());
        s.SetHelpHeight(height());
    });
}

} // namespace vantor
