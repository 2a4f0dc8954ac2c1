#pragma once

#include <sys/types.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace corva::test {

// A headless Wayland compositor for one test binary (sway, KWin or GNOME Shell), run as an
// ordinary user with its own XDG_RUNTIME_DIR, its own session bus and, for GNOME Shell, its own
// system bus. The buses accept the test process (root) as well, and root reaches the Wayland
// and IPC sockets, so the code under test may run in the test process itself after
// applyToThisProcess(). Every part is waited for until it really answers; the destructor stops
// exactly what was started, by pid (each part runs in a process group of its own, so GNOME
// Shell's Xwayland and helpers go with it). Children get SIGTERM if the test process dies.
//
//   corva::test::TestCompositor wl({.kind = corva::test::TestCompositor::Kind::Sway});
//   QVERIFY2(wl.ok(), qPrintable(wl.error()));
//   wl.applyToThisProcess();                 // WAYLAND_DISPLAY, SWAYSOCK, buses, no DISPLAY
//   const qint64 pid = wl.openWindow("org.example.editor", "draft.txt");
//   wl.setWindowTitle(pid, "final.txt");
//   wl.closeWindow(pid);
//
// With CORVA_COMPOSITOR_ROOT naming another system's root (tools/check-newer-desktops.sh), the
// compositor of that system runs under chroot; the buses, the clients and the test stay here.
//
// Not thread-safe; use it from the test's main thread.
class TestCompositor {
  public:
    enum class Kind { Sway, KWin, Gnome };
    struct Options {
        Kind kind = Kind::Sway;
        uid_t uid = 65534;      // the ordinary user (compositors refuse or misbehave as root)
        bool startNow = true;   // false: prepare homeDir() (e.g. extensions), then start()
        int timeoutMs = 40000;  // per part, to become ready
    };

    TestCompositor();  // Options{}: sway
    explicit TestCompositor(const Options& options);
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;

    // Starts the buses and the compositor (once; the constructor does it unless told not to).
    bool start();
    // True when every part came up; otherwise error() says which part failed and why, and
    // logDir() holds the daemons' own output.
    bool ok() const;
    QString error() const;

    Kind kind() const;
    uid_t uid() const;
    QString runtimeDir() const;        // the user's XDG_RUNTIME_DIR (mode 0700, owned by uid())
    QString homeDir() const;           // the user's HOME (XDG_CONFIG_HOME, XDG_DATA_HOME inside)
    QString logDir() const;            // one <part>.log per daemon and client
    QString waylandDisplay() const;    // the socket's name in runtimeDir(), e.g. "wayland-1"
    QString waylandSocket() const;     // its full path
    QString busAddress() const;        // the private session bus
    QString systemBusAddress() const;  // GNOME Shell's private system bus; empty otherwise
    QString swaySocket() const;        // SWAYSOCK (sway only; the same path after a restart)
    qint64 compositorPid() const;      // 0 while it is not running
    // "sway", "KDE" or "GNOME", as XDG_CURRENT_DESKTOP says in such a session.
    QString currentDesktop() const;

    // The session as a client of this compositor sees it: XDG_RUNTIME_DIR, WAYLAND_DISPLAY,
    // DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP, SWAYSOCK or
    // DBUS_SYSTEM_BUS_ADDRESS, HOME and XDG folders of the user, QT_QPA_PLATFORM=wayland; no
    // DISPLAY.
    QProcessEnvironment environment() const;
    // The same session variables set in this process (DISPLAY removed). Call before the first
    // QDBusConnection::sessionBus() or Wayland connection that should use this compositor.
    void applyToThisProcess() const;

    // Runs a program as the user in the session (e.g. swaymsg) and waits for it; its exit code
    // (-1 when it could not start or timed out), stdout in *out.
    int run(const QString& program, const QStringList& args, QString* out = nullptr,
            int timeoutMs = 10000) const;
    // Starts a program as the user in the session without waiting; it is stopped with the
    // compositor at the latest. Its pid, or 0 when it failed to start.
    qint64 spawn(const QString& program, const QStringList& args);
    // Stops a spawned process and its process group (TERM, then KILL after 3 s).
    void stopSpawned(qint64 pid);

    // Opens a test window (corva-test-window, a Qt Wayland client) with this application id and
    // title and waits until the compositor has shown it. Its pid (the window's own process),
    // or 0 on failure.
    qint64 openWindow(const QString& appId, const QString& title);
    // Changes the title of a window opened by openWindow(); false when it is gone.
    bool setWindowTitle(qint64 pid, const QString& title);
    // Closes that window (the program ends) and waits until its process is gone.
    void closeWindow(qint64 pid);

    // For tests of a compositor that goes away: kills the compositor (its clients lose their
    // connection and end) and, with restartCompositor(), starts it again on the same buses and
    // socket paths. restartCompositor() returns ok().
    void killCompositor();
    bool restartCompositor();

    static QString harnessDir();
    static QString testWindowProgram();

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace corva::test
