#pragma once

#include "capture/Probes.h"
#include "platform/linux/XcbConnection.h"

namespace corva {

// Windows can be observed on an X11 session with a reachable display. Under Wayland the
// X server (XWayland) sees only X11 clients, so its answers would be wrong: no access.
class LinuxWindowAccess : public WindowAccess {
  public:
    // The session's type does not change while the agent runs: read once, not every tick.
    explicit LinuxWindowAccess(XcbConnection& conn) : conn_(conn), wayland_(isWaylandSession()) {}
    bool isTrusted() override;
    QString backendName() const override { return QStringLiteral("X11"); }

    static bool isWaylandSession();

  private:
    XcbConnection& conn_;
    const bool wayland_;
};

}  // namespace corva
