// The session choice at start: which environments are X11 sessions, and which Wayland
// desktop (and so which backend) the others are.
#include <QtTest>

#include "platform/linux/DesktopSession.h"

using corva::DesktopSession;

class TestDesktopSession : public QObject {
    Q_OBJECT

  private slots:
    void detect_data() {
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QString>("session");
        const auto row = [](const char* name, QStringList vars, const char* session) {
            QTest::newRow(name) << vars << QString::fromLatin1(session);
        };
        row("nothing set", {}, "x11");
        row("X11 session", {"XDG_SESSION_TYPE=x11", "DISPLAY=:0", "XDG_CURRENT_DESKTOP=GNOME"},
            "x11");
        row("tty session with DISPLAY", {"XDG_SESSION_TYPE=tty", "DISPLAY=:1"}, "x11");
        row("SWAYSOCK alone is no Wayland session", {"SWAYSOCK=/run/sway.sock"}, "x11");
        row("GNOME on Wayland, XWayland present",
            {"XDG_SESSION_TYPE=wayland", "DISPLAY=:0", "XDG_CURRENT_DESKTOP=GNOME"}, "gnome");
        row("Ubuntu's GNOME", {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=ubuntu:GNOME"},
            "gnome");
        row("session type in capitals", {"XDG_SESSION_TYPE=Wayland", "XDG_CURRENT_DESKTOP=KDE"},
            "kde");
        row("WAYLAND_DISPLAY without session type",
            {"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=KDE"}, "kde");
        row("WAYLAND_DISPLAY beats x11", {"XDG_SESSION_TYPE=x11", "WAYLAND_DISPLAY=wayland-1"},
            "wayland");
        row("sway by name", {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=sway"}, "sway");
        row("sway by socket", {"WAYLAND_DISPLAY=wayland-1", "SWAYSOCK=/run/user/1/sway.sock"},
            "sway");
        row("GNOME before sway",
            {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME", "SWAYSOCK=/run/sway.sock"},
            "gnome");
        row("other compositor", {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=Hyprland"},
            "wayland");
        row("empty WAYLAND_DISPLAY", {"WAYLAND_DISPLAY=", "DISPLAY=:0"}, "x11");
    }
    void detect() {
        QFETCH(QStringList, vars);
        QFETCH(QString, session);
        QProcessEnvironment env;
        for (const QString& v : vars) env.insert(v.section('=', 0, 0), v.section('=', 1));
        QCOMPARE(DesktopSession::detect(env).name(), session);
        QCOMPARE(DesktopSession::detect(env).isWayland(), session != "x11");
    }
};

QTEST_APPLESS_MAIN(TestDesktopSession)
#include "tst_desktopsession.moc"
