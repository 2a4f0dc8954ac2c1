#pragma once

#include <QString>

namespace corva::TrayHost {

// Whether something on the desktop would show a tray icon now: a StatusNotifierWatcher with a
// registered host on the session bus, or an XEmbed tray owning _NET_SYSTEM_TRAY_S0. Asks
// without creating a tray icon (Qt remembers its first answer for the life of the process).
bool present();
bool statusNotifierHost();
bool xembedTray();

QString watcherService();  // "org.kde.StatusNotifierWatcher"

}  // namespace corva::TrayHost
