#pragma once

#include "capture/Probes.h"
#include "platform/linux/ScreenLock.h"
#include "platform/linux/XcbConnection.h"

namespace corva {

// Idle time from the MIT-SCREEN-SAVER extension on the shared connection, and the screen lock.
class X11IdleMonitor : public IdleMonitor {
  public:
    X11IdleMonitor(XcbConnection& conn, QDBusConnection systemBus, QDBusConnection sessionBus);

    // 0 when the X server cannot tell (no server, no extension): nothing says the user is away.
    double idleSeconds() override;
    bool screenLocked() override;

  private:
    XcbConnection& conn_;
    ScreenLock lock_;
};

}  // namespace corva
