#include "platform/linux/GnomeShellWindowSource.h"
#include "platform/linux/MutterIdleTime.h"
#include "platform/linux/WaylandBackends.h"

namespace corva {

// GNOME Shell: the agent's shell extension reports the focused window; Mutter's IdleMonitor
// the idle time.
WaylandBackend makeGnomeBackend(const BackendContext& context) {
    WaylandBackend b;
    b.window = std::make_unique<GnomeShellWindowSource>(context.sessionBus, context.apps);
    b.idle = std::make_unique<MutterIdleTime>(context.sessionBus);
    return b;
}

}  // namespace corva
