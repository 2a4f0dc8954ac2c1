#pragma once

#include "shell/AdminAction.h"

namespace corva::AdminAuth {

// Asks polkit whether a local administrator authorises `action`; the authentication agent
// shows that action's own message from the policy file. Waits for the answer in a local event loop
// (timers keep running). True only when polkit says authorised; any error, challenge or dismissal
// is false.
bool authenticate(AdminAction action);

}  // namespace corva::AdminAuth
