#include "platform/linux/WaylandBackends.h"

namespace corva {

// GNOME Shell: the agent's shell extension reports the focused window; Mutter's IdleMonitor
// the idle time. Until that backend exists, GNOME on Wayland has no window observation.
WaylandBackend makeGnomeBackend(const BackendContext&) {
    return {};
}

}  // namespace corva
