#pragma once

#include "platform/linux/AdminAuth.h"
#include "shell/AdminCheck.h"

namespace corva {

// The administrator check through polkit (one action per gated purpose).
class PolkitAdminCheck : public AdminCheck {
  public:
    bool authenticate(AdminAction action) override { return AdminAuth::authenticate(action); }
};

}  // namespace corva
