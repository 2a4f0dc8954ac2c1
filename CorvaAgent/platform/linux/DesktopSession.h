#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace corva {

// The kind of graphical session the agent runs in, decided once at start. A Wayland session
// is observed through its compositor and never through the X server (XWayland sees only X11
// clients, so its answers about the window in front would be wrong).
struct DesktopSession {
    enum class Kind {
        X11,           // an X11 session: the X server's window properties
        Gnome,         // GNOME Shell on Wayland
        Kde,           // KDE Plasma (KWin) on Wayland
        Sway,          // sway (i3-compatible IPC) on Wayland
        OtherWayland,  // a Wayland compositor without a backend: no window observation
    };
    Kind kind = Kind::X11;

    bool isWayland() const { return kind != Kind::X11; }

    // Wayland when XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set, whatever DISPLAY
    // says; then the desktop from XDG_CURRENT_DESKTOP (GNOME, KDE, sway, in that order) or,
    // for sway, SWAYSOCK.
    static DesktopSession detect(const QProcessEnvironment& env);
    static DesktopSession detect() { return detect(QProcessEnvironment::systemEnvironment()); }

    // "x11", "gnome", "kde", "sway", "wayland" (for logs and tests).
    QString name() const;
};

}  // namespace corva
