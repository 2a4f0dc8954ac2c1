#include "platform/linux/X11IdleMonitor.h"

#include <xcb/screensaver.h>

#include <cstdlib>

namespace corva {

X11IdleMonitor::X11IdleMonitor(XcbConnection& conn, QDBusConnection systemBus,
                               QDBusConnection sessionBus)
    : conn_(conn), lock_(conn, std::move(systemBus), std::move(sessionBus)) {}

double X11IdleMonitor::idleSeconds() {
    const auto r = conn_.takeIdleInfo();
    return r ? r->ms_since_user_input / 1000.0 : 0.0;
}

bool X11IdleMonitor::screenLocked() {
    return lock_.locked();
}

}  // namespace corva
