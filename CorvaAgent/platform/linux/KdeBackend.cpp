#include "platform/linux/KWinWindowSource.h"
#include "platform/linux/WaylandBackends.h"
#include "platform/linux/WaylandIdleSource.h"

namespace corva {

// KDE Plasma: a KWin script reports activations and captions to the agent's D-Bus object; idle
// through the Wayland idle-notification protocols.
WaylandBackend makeKdeBackend(const BackendContext& context) {
    WaylandBackend b;
    b.window = std::make_unique<KWinWindowSource>(context.sessionBus, context.apps);
    b.idle = std::make_unique<WaylandIdleSource>();
    return b;
}

}  // namespace corva
