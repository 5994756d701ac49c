#pragma once

#include "app/viewed_message.h"

#include <QMainWindow>
#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QToolBar;

namespace vantor {

class THTMLView;
class TShortcuts;

// The steps through the main window's message list a viewer can ask for.
enum class TViewerStep { NextMessage, NextUnread, NextThread, PreviousThread, PreviousMessage };

// A message in a window of its own. It keeps a copy of the message (see
// TViewedMessage), never a record of a list, so it outlives reloads and
// unsubscriptions of the group it came from.
class TViewMessage : public QMainWindow {
    Q_OBJECT
public:
    // listOnly: made hidden only to list its actions; such a window stores
    // no geometry or toolbar position when it goes.
    explicit TViewMessage(QWidget *parent = nullptr, bool listOnly = false);
    ~TViewMessage() override;

    // Runs the main window's navigation and returns a copy of the message it
    // moved to, or none when there is none.
    using Navigator = std::function<std::optional<TViewedMessage>(TViewerStep)>;
    void SetNavigator(Navigator navigator) { m_navigator = std::move(navigator); }
    // The shortcut table (screen 2) applied each time the window is shown.
    void SetShortcuts(const TShortcuts *shortcuts) { m_shortcuts = shortcuts; }
    // Where the file of Save as HTML comes from (tests answer here); an
    // empty answer saves nothing.
    void SetFileChooser(std::function<QString()> choose) { m_chooseFile = std::move(choose); }

    // Remembers the message and shows it; none changes nothing.
    void SetMessage(const std::optional<TViewedMessage> &message);
    const TViewedMessage &Message() const { return m_message; }

    QAction *Action(const QString &name) const;
    const QList<QAction *> &Actions() const { return m_actions; }
    THTMLView *Pane() const { return m_pane; }
    QToolBar *Toolbar() const { return m_toolbar; }
    // The three fields of the Recipients panel.
    QString FromText() const;
    QString NewsgroupsText() const;
    QString SubjectText() const;
    // The page of the current mode, as shown and as Save as HTML writes it.
    const QString &PageHtml() const { return m_html; }
    // Writes PageHtml to the file; false when it cannot be written.
    bool SaveHtml(const QString &path) const;

    // Rebuilds the toolbar from the ViewToolbar list of the settings.
    void RebuildToolbar();
    // The toolbar area's menu: the bars and the toolbar setup.
    QMenu *createPopupMenu() override;

Q_SIGNALS:
    // Reply To Group on a downloaded article (the viewer closes after it).
    void ReplyRequested(qint64 messageId);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void makeActions();
    void buildMenus();
    void buildRecipients();
    void wireActions();
    void render(bool rot13 = false);
    void step(TViewerStep step);
    void chooseFont();
    void customiseToolbar();
    void restoreLayout();
    void saveLayout() const;
    void command(const char *name, std::function<void()> body);

    QList<QAction *> m_actions;
    THTMLView *m_pane = nullptr;
    QToolBar *m_toolbar = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_newsgroups = nullptr;
    QLineEdit *m_subject = nullptr;
    Navigator m_navigator;
    const TShortcuts *m_shortcuts = nullptr;
    std::function<QString()> m_chooseFile;
    TViewedMessage m_message;
    bool m_hasMessage = false;
    QString m_html;
    bool m_listOnly;
    bool m_saved = false;
};

} // namespace vantor
