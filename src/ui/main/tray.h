#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QTimer>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vantor {

// The program's picture, drawn here so it needs no file: a blue rounded
// square with a white speech bubble. A frame above 0 adds the activity arc
// at one of eight positions (the tray's animation).
QIcon ProgramIcon(int frame = 0);

// The tray icon with its menu (Restore or Minimize, Exit). It animates
// while online work runs; a double click restores or minimises the window.
class TTray : public QObject {
    Q_OBJECT
public:
    TTray(QAction *restore, QAction *minimize, QAction *exit, QObject *parent = nullptr);
    ~TTray() override;

    void SetVisible(bool visible);
    bool IsVisible() const;
    // Restore is offered while the window is minimised, Minimize otherwise.
    void SetMinimised(bool minimised);
    void SetAnimating(bool animating);
    bool IsAnimating() const { return m_animation.isActive(); }
    int Frame() const { return m_frame; }

Q_SIGNALS:
    void DoubleClicked();

private:
    void nextFrame();

    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    QAction *m_restore;
    QAction *m_minimize;
    QTimer m_animation;
    int m_frame = 0;
    QList<QIcon> m_frames;
};

} // namespace vantor
