#include "platform/linux/LinuxProbes.h"

#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/LinuxProcessTimes.h"
#include "platform/linux/LinuxWindowAccess.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11IdleMonitor.h"
#include "platform/linux/XcbConnection.h"

namespace corva {

struct LinuxProbes::Impl {
    XcbConnection conn;
    DesktopEntryIndex apps;
    X11ActiveWindow window{conn, apps};
    X11IdleMonitor idle{conn, QDBusConnection::systemBus(), QDBusConnection::sessionBus()};
    LinuxProcessTimes times;
    LinuxWindowAccess access{conn};
};

LinuxProbes::LinuxProbes() : d(std::make_unique<Impl>()) {}
LinuxProbes::~LinuxProbes() = default;

ActiveWindow& LinuxProbes::window() {
    return d->window;
}
IdleMonitor& LinuxProbes::idle() {
    return d->idle;
}
ProcessTimes& LinuxProbes::times() {
    return d->times;
}
WindowAccess& LinuxProbes::access() {
    return d->access;
}

}  // namespace corva
