#pragma once

#include <QObject>
#include <QPointer>

class QQuickWindow;
class QTimer;

namespace corva {

class AppModel;
class WindowAccess;

// The small window that explains missing window access and watches every 2 s until it is
// there, then closes itself.
class PermissionWindowController : public QObject {
    Q_OBJECT
  public:
    PermissionWindowController(AppModel& model, WindowAccess& access, QObject* parent = nullptr);
    ~PermissionWindowController() override;

    // What the user has to do for access on this desktop: choose an X11 session at the login
    // screen, or (GNOME, whose shell loads the agent's extension at login) log out and in once.
    enum class Steps { X11Session, LogInAgain };
    void setSteps(Steps steps);  // before the first show()
    Steps steps() const { return steps_; }

    void show();   // creates the window on first use, brings it up, restarts the watch
    void close();  // stops the watch, closes the window
    QQuickWindow* window() const;  // null before the first show()
    bool isWindowVisible() const;

  private:
    void startPolling();

    AppModel& model_;
    WindowAccess& access_;
    QPointer<QQuickWindow> window_;
    QTimer* pollTimer_ = nullptr;
    Steps steps_ = Steps::X11Session;
};

}  // namespace corva
