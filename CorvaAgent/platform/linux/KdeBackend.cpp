#include "platform/linux/KWinWindowSource.h"
#include "platform/linux/WaylandBackends.h"

namespace corva {

// KDE Plasma: a KWin script reports activations and captions to the agent's D-Bus object; idle
// through the Wayland idle-notification protocols.
WaylandBackend makeKdeBackend(const BackendContext& context) {
    WaylandBackend b;
    b.window = std::make_unique<KWinWindowSource>(context.sessionBus, context.apps);
    return b;
}

}  // namespace corva
