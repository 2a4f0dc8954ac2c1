#pragma once

#include <QString>

namespace corva {

// Whether a local administrator authorises the agent's action, as the desktop asks it. The
// realisation lives under platform/.
class AdminCheck {
  public:
    virtual ~AdminCheck() = default;
    // Lets the desktop show `prompt`; true only when an administrator authorised. Any error,
    // challenge or dismissal is false.
    virtual bool authenticate(const QString& prompt) = 0;
};

}  // namespace corva
