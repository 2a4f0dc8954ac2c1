#include "platform/linux/SwayWindowSource.h"
#include "platform/linux/WaylandBackends.h"
#include "platform/linux/WaylandIdleSource.h"

namespace corva {

// sway: the window in front from its IPC socket. Idle through the Wayland idle-notification
// protocol (sway 1.7 offers org_kde_kwin_idle, later ones ext-idle-notify-v1).
WaylandBackend makeSwayBackend(const BackendContext& context) {
    WaylandBackend b;
    b.window = std::make_unique<SwayWindowSource>(qEnvironmentVariable("SWAYSOCK"), context.apps);
    b.idle = std::make_unique<WaylandIdleSource>();
    return b;
}

}  // namespace corva
