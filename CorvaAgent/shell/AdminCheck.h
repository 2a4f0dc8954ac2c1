#pragma once

#include "shell/AdminAction.h"

namespace corva {

// Whether a local administrator authorises the agent's action, as the desktop asks it. The
// realisation lives under platform/.
class AdminCheck {
  public:
    virtual ~AdminCheck() = default;
    // True only when an administrator authorised `action`; the desktop's dialog gives that
    // action's own reason. Any error, challenge or dismissal is false.
    virtual bool authenticate(AdminAction action) = 0;
};

}  // namespace corva
