#pragma once

#include <QString>

namespace corva::AdminAuth {

// Asks polkit whether a local administrator authorises the agent's action, letting the
// authentication agent show `prompt`. Waits for the answer in a local event loop (timers keep
// running). True only when polkit says authorised; any error, challenge or dismissal is false.
bool authenticate(const QString& prompt);

}  // namespace corva::AdminAuth
