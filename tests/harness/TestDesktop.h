#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace corva::test {

// A private headless X11 desktop for one test binary: Xvfb on a free display (600-999), a
// private D-Bus session bus, openbox (EWMH: _NET_ACTIVE_WINDOW, xdotool windowactivate, wmctrl)
// and, if asked, a tray host. Every part is waited for until it really answers, so the desktop
// is usable as soon as the constructor returns with ok(). The destructor stops exactly what it
// started (by pid) plus the services its session bus activated. Nothing here reads the user's
// own desktop: the daemons get private XDG folders under runtimeDir().
//
//   corva::test::TestDesktop desk({.tray = corva::test::TestDesktop::Tray::Tint2});
//   QVERIFY2(desk.ok(), qPrintable(desk.error()));
//   desk.applyToThisProcess();        // before QGuiApplication, or for xcb/QDBus in the test
//   QProcess p; p.setProcessEnvironment(desk.environment()); ...
//
// Several TestDesktops may run side by side (each gets its own display and bus). Not
// thread-safe; use it from the test's main thread.
class TestDesktop {
  public:
    enum class Tray {
        None,        // no tray host: QSystemTrayIcon::isSystemTrayAvailable() stays false
        Tint2,       // XEmbed tray (_NET_SYSTEM_TRAY_S0 owned): Qt docks an X window
        Sni,         // a bare StatusNotifierWatcher (sni-watcher.py): Qt uses StatusNotifierItem
        Xfce4Panel,  // xfce4-panel: StatusNotifierWatcher and XEmbed tray, a real panel
    };
    struct Options {
        Tray tray = Tray::None;
        QString screen = QStringLiteral("1280x800x24");  // Xvfb -screen 0 geometry
        bool windowManager = true;                       // openbox; false = bare X server
        int timeoutMs = 15000;                           // per part, to become ready
        QStringList serverArgs = {};  // extra Xvfb arguments, e.g. {"-extension", "X-Resource"}
        // The tray host's panel background, "#rrggbb" (tint2 and xfce4-panel); empty: the
        // configuration's own (tint2 #303030, xfce4-panel its theme's).
        QString panelColor = {};
    };

    TestDesktop();  // Options{}: X server, bus and openbox, no tray host
    explicit TestDesktop(const Options& options);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // True when every part came up; otherwise error() says which part failed and why, and
    // the logs under logDir() hold the daemons' own output.
    bool ok() const;
    QString error() const;

    QString display() const;     // ":N"
    int displayNumber() const;   // N, or -1 before the server is up
    QString busAddress() const;  // the private session bus, "unix:path=...,guid=..."
    QString runtimeDir() const;  // private XDG_RUNTIME_DIR (mode 0700)
    QString logDir() const;      // one <part>.log per daemon

    // DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR on top of this process's
    // environment (WAYLAND_DISPLAY removed, XDG_SESSION_TYPE=x11), for QProcess children.
    QProcessEnvironment environment() const;
    // The same variables set in this process (qputenv). Call before creating a
    // QGuiApplication or the first QDBusConnection::sessionBus() if they should use this desktop.
    void applyToThisProcess() const;

    // A PNG (or any format ImageMagick's import knows by the extension) of the root window.
    bool screenshot(const QString& path) const;

    // What the tray host wrote so far (Sni: every registered item and its exported menu).
    QString trayHostOutput() const;

    // Runs a program against this desktop (e.g. xdotool, wmctrl, xprop) and waits for it;
    // returns its exit code (-1 when it could not start or timed out), stdout in *out.
    int run(const QString& program, const QStringList& args, QString* out = nullptr,
            int timeoutMs = 10000) const;

    // Starts a program against this desktop without waiting (e.g. xterm -T title); it is
    // stopped with the desktop at the latest. Returns its pid, or 0 when it failed to start.
    qint64 spawn(const QString& program, const QStringList& args);
    // Stops a process started by spawn() (TERM, then KILL after 2 s).
    void stopSpawned(qint64 pid);

    // For tests of a lost display: kills the X server (and the window manager and tray host
    // that die with it) and, with restartXServer(), starts a new one on the same display
    // number with the same parts. restartXServer() returns ok().
    void killXServer();
    bool restartXServer();

    // Folder of the harness's helper files (tint2rc, sni-watcher.py, polkit/, ...).
    static QString harnessDir();

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A real polkitd on a private system bus, for tests of the administrator gate. polkit grants
// root every action without asking, so the process that asks must run as an ordinary user
// (e.g. `setpriv --reuid=65534 --regid=65534 --clear-groups ...`) for the agent to matter.
//
//   corva::test::PolkitRig pk({.actionFiles = {CORVA_SOURCE_DIR "/data/x.policy"}});
//   QVERIFY2(pk.ok(), qPrintable(pk.error()));
//   QProcess child; child.setProcessEnvironment(pk.environment(desk.environment())); ...
//   QVERIFY(pk.startAgent(child.processId(), corva::test::PolkitRig::Agent::Accept));
//
// The destructor stops the agent, polkitd and the bus, and removes the copies of the action
// files it installed (under names of its own, so rigs may run side by side).
class PolkitRig {
  public:
    enum class Agent {
        Accept,  // answers every authentication request as approved
        Cancel,  // dismisses it (polkit reports "dismissed")
    };
    struct Options {
        // .policy files copied into /usr/share/polkit-1/actions before polkitd starts
        // (polkitd reads actions only at start). Needs write access there (root).
        // polkit/harness-test.policy holds "tech.veldmark.corvane.agent.harness-test"
        // (auth_admin), for tests that need any administrator action.
        QStringList actionFiles = {};
        int timeoutMs = 15000;
    };

    PolkitRig();
    explicit PolkitRig(const Options& options);
    ~PolkitRig();
    PolkitRig(const PolkitRig&) = delete;
    PolkitRig& operator=(const PolkitRig&) = delete;

    bool ok() const;
    QString error() const;
    QString systemBusAddress() const;

    // `base` plus DBUS_SYSTEM_BUS_ADDRESS pointing at the private system bus.
    QProcessEnvironment environment(
        const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment()) const;
    void applyToThisProcess() const;  // qputenv DBUS_SYSTEM_BUS_ADDRESS

    // Registers the test authentication agent for the process `pid` (which must be running)
    // and waits until polkitd has accepted it. A second call replaces the first agent.
    // `locale` is the agent's language, by which polkit picks the action's message.
    bool startAgent(qint64 pid, Agent mode, const QString& locale = QStringLiteral("en_US.UTF-8"));
    void stopAgent();
    // What the agent printed: "registered for PID", "BeginAuthentication ACTION 'message' ...".
    QString agentOutput() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace corva::test
