#include "platform/linux/WaylandBackends.h"

namespace corva {

WaylandBackend makeWaylandBackend(const DesktopSession& session, const BackendContext& context) {
    switch (session.kind) {
        case DesktopSession::Kind::Gnome:
            return makeGnomeBackend(context);
        case DesktopSession::Kind::Kde:
            return makeKdeBackend(context);
        case DesktopSession::Kind::Sway:
            return makeSwayBackend(context);
        case DesktopSession::Kind::X11:
        case DesktopSession::Kind::OtherWayland:
            break;
    }
    return {};
}

}  // namespace corva
