#pragma once

#include <QHash>
#include <QString>

#include "capture/Probes.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/XcbConnection.h"

namespace corva {

// The frontmost application from the X server: the window named by the root's
// _NET_ACTIVE_WINDOW (else the input focus, walked up to its client window), its title,
// process and application. One tick costs two round trips when a window manager is running.
class X11ActiveWindow : public ActiveWindow {
  public:
    // `locale` picks the localised application name ("pt_BR"); empty: LC_ALL, LC_MESSAGES,
    // LANG of the environment.
    X11ActiveWindow(XcbConnection& conn, DesktopEntryIndex& apps, QString locale = {});

    std::optional<Info> current() override;

    // Root of the process's files in /proc; tests point it at a fixture tree.
    void setProcRoot(const QString& root) { procRoot_ = root; }

  private:
    struct App {
        QString bundleID;
        QString appName;
    };
    struct WindowProps;
    xcb_window_t activeWindow(xcb_connection_t* c);
    xcb_window_t clientOf(xcb_connection_t* c, xcb_window_t w);
    App resolve(const WindowProps& p);
    QString sandboxAppId(qint32 pid) const;

    XcbConnection& conn_;
    DesktopEntryIndex& apps_;
    QString locale_;
    QString procRoot_ = QStringLiteral("/proc");
    QHash<QString, App> cache_;  // by the window's identifying properties
    quint64 cacheConnGen_ = 0;
    quint64 cacheIndexGen_ = 0;
};

}  // namespace corva
