#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAction;
class QUrl;

namespace vantor {

class THTMLView;

// The help viewer: the pages of the help folder beside the program, with a
// history to go back and forward through. Links to web pages and mail
// addresses go to the desktop; links between help pages stay here; the
// index page's rebuild link is handed to whoever opened the window.
class TViewHelp : public QMainWindow {
    Q_OBJECT
public:
    explicit TViewHelp(QWidget *parent = nullptr);
    ~TViewHelp() override;

    // Points the window at a page (a file name inside the help folder) and
    // loads it shortly after the window is painted.
    void ShowPage(const QString &page);
    // A modal help window on one page, for the Help buttons of dialogs.
    static void ShowModal(QWidget *parent, const QString &page);

    // Loads a page now; an unknown or unreadable page loads the contents.
    void LoadPage(const QString &page);
    QString CurrentPage() const;
    const QStringList &History() const { return m_history; }
    int HistoryPosition() const { return m_position; }
    void Back();
    void Forward();
    bool CanGoBack() const { return m_position > 0; }
    bool CanGoForward() const { return m_position >= 0 && m_position < m_history.size() - 1; }
    // How a clicked link is dealt with (public for the tests).
    void FollowLink(const QUrl &link);
    THTMLView *Pane() const { return m_pane; }

    // How web and mail links reach the desktop (tests record them instead).
    void SetLinkOpener(std::function<void(const QUrl &)> open) { m_open = std::move(open); }

    static QString HelpFolder();
    // A page name that stays inside the help folder: a plain file name of a
    // page, no folders, no other scheme.
    static bool IsHelpPageName(const QString &page);

Q_SIGNALS:
    // The rebuild link of the index page: the index rebuild should start on
    // its own once its window is open.
    void ReindexRequested();
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void parsed(const QString &page);
    void updateHistoryActions();
    void print();
    void chooseFont();
    void restoreGeometrySettings();
    void saveGeometrySettings() const;

    THTMLView *m_pane;
    QTimer m_loadTimer;
    QString m_pending;
    QStringList m_history;
    int m_position = -1;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
    std::function<void(const QUrl &)> m_open;
};

} // namespace vantor
