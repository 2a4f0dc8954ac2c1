#pragma once

#include "capture/Probes.h"
#include "platform/linux/ScreenLock.h"
#include "platform/linux/WindowSource.h"

namespace corva {

// A Wayland session's idle time, from its compositor's idle source (0 without one), and the
// screen lock from the buses (logind, the screen savers); the X server is never asked.
class WaylandIdleMonitor : public IdleMonitor {
  public:
    WaylandIdleMonitor(IdleSource* idle, QDBusConnection systemBus, QDBusConnection sessionBus)
        : idle_(idle), lock_(std::move(systemBus), std::move(sessionBus)) {}

    double idleSeconds() override { return idle_ ? idle_->idleSeconds() : 0.0; }
    bool screenLocked() override { return lock_.locked(); }

  private:
    IdleSource* idle_;
    ScreenLock lock_;
};

}  // namespace corva
