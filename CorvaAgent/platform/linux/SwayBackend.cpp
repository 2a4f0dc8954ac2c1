#include "platform/linux/SwayWindowSource.h"
#include "platform/linux/WaylandBackends.h"

namespace corva {

// sway: the window in front from its IPC socket. Idle through the Wayland idle-notification
// protocol.
WaylandBackend makeSwayBackend(const BackendContext& context) {
    WaylandBackend b;
    b.window = std::make_unique<SwayWindowSource>(qEnvironmentVariable("SWAYSOCK"), context.apps);
    return b;
}

}  // namespace corva
