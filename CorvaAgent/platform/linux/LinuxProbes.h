#pragma once

#include <memory>

#include "capture/Probes.h"
#include "platform/linux/DesktopSession.h"

namespace corva {

// The Linux desktop behind the probe interfaces, created once by the shell, on the main thread
// after the QCoreApplication (the sources watch the applications folders, the buses and the
// compositor's sockets on its event loop). The session is chosen once, at construction:
//  - X11: one private xcb connection shared by the window and idle probes ($DISPLAY; neutral
//    readings while it is unreachable, connecting again by itself);
//  - Wayland: the compositor's backend for that desktop (GNOME, KDE, sway), never the X
//    server, whatever DISPLAY says; without an answering backend there is no window access.
// Process times come from /proc in both.
class LinuxProbes {
  public:
    LinuxProbes();  // the session of this process's environment
    explicit LinuxProbes(const DesktopSession& session);
    ~LinuxProbes();
    LinuxProbes(const LinuxProbes&) = delete;
    LinuxProbes& operator=(const LinuxProbes&) = delete;

    const DesktopSession& session() const;
    ActiveWindow& window();
    IdleMonitor& idle();
    ProcessTimes& times();
    WindowAccess& access();

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace corva
