#include "platform/linux/X11IdleMonitor.h"

#include <xcb/screensaver.h>

#include <cstdlib>

namespace corva {

X11IdleMonitor::X11IdleMonitor(XcbConnection& conn, QDBusConnection systemBus,
                               QDBusConnection sessionBus)
    : conn_(conn), lock_(conn, std::move(systemBus), std::move(sessionBus)) {}

double X11IdleMonitor::idleSeconds() {
    xcb_connection_t* c = conn_.get();
    if (!c || !conn_.hasScreenSaver()) return 0;
    xcb_screensaver_query_info_reply_t* r =
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, conn_.root()), nullptr);
    const double seconds = r ? r->ms_since_user_input / 1000.0 : 0.0;
    free(r);
    return seconds;
}

bool X11IdleMonitor::screenLocked() {
    return lock_.locked();
}

}  // namespace corva
