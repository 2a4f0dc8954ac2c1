#include "platform/linux/LinuxWindowAccess.h"

namespace corva {

bool LinuxWindowAccess::isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool LinuxWindowAccess::isTrusted() {
    return !wayland_ && conn_.get() != nullptr;
}

}  // namespace corva
