#pragma once

#include "platform/linux/AdminAuth.h"
#include "shell/AdminCheck.h"

namespace corva {

// The administrator check through polkit (action tech.veldmark.corvane.agent.admin).
class PolkitAdminCheck : public AdminCheck {
  public:
    bool authenticate(const QString& prompt) override { return AdminAuth::authenticate(prompt); }
};

}  // namespace corva
