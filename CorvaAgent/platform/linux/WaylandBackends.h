#pragma once

#include <QDBusConnection>
#include <memory>

#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopSession.h"
#include "platform/linux/WindowSource.h"

namespace corva {

// What every backend gets: the application resolver shared with the other window sources
// (desktop entries, Flatpak, Snap) and the session bus it may speak on.
struct BackendContext {
    AppResolver& apps;
    QDBusConnection sessionBus;
};

// One desktop's backend: its window source and its idle source. A null window source means
// no window observation on this desktop; a null idle source, idle 0.
struct WaylandBackend {
    std::unique_ptr<WindowSource> window;
    std::unique_ptr<IdleSource> idle;
};

// One factory per desktop, each in a file of its own; created once, on the main thread, after
// the QCoreApplication.
WaylandBackend makeGnomeBackend(const BackendContext& context);  // GnomeBackend.cpp
WaylandBackend makeKdeBackend(const BackendContext& context);    // KdeBackend.cpp
WaylandBackend makeSwayBackend(const BackendContext& context);   // SwayBackend.cpp

// The backend of `session` (a Wayland one); a desktop without one gets an empty backend.
WaylandBackend makeWaylandBackend(const DesktopSession& session, const BackendContext& context);

}  // namespace corva
