#include "platform/linux/WaylandBackends.h"

namespace corva {

// KDE Plasma: a KWin script reports activations and captions to the agent's D-Bus object; idle
// through the Wayland idle-notification protocols. Until that backend exists, KDE on Wayland
// has no window observation.
WaylandBackend makeKdeBackend(const BackendContext&) {
    return {};
}

}  // namespace corva
