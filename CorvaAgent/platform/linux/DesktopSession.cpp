#include "platform/linux/DesktopSession.h"

namespace corva {

DesktopSession DesktopSession::detect(const QProcessEnvironment& env) {
    const bool wayland = env.value(QStringLiteral("XDG_SESSION_TYPE"))
                                 .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
                         !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (!wayland) return {Kind::X11};
    // A list such as "ubuntu:GNOME"; the first desktop it names that has a backend wins.
    const QString desktops = env.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    if (desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive)) return {Kind::Gnome};
    if (desktops.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) return {Kind::Kde};
    if (desktops.contains(QLatin1String("sway"), Qt::CaseInsensitive) ||
        !env.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return {Kind::Sway};
    return {Kind::OtherWayland};
}

QString DesktopSession::name() const {
    switch (kind) {
        case Kind::X11:
            return QStringLiteral("x11");
        case Kind::Gnome:
            return QStringLiteral("gnome");
        case Kind::Kde:
            return QStringLiteral("kde");
        case Kind::Sway:
            return QStringLiteral("sway");
        case Kind::OtherWayland:
            return QStringLiteral("wayland");
    }
    return {};
}

}  // namespace corva
