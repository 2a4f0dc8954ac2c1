#pragma once

namespace corva {

// Starting the agent when the user logs in, as the desktop provides it. The realisation lives
// under platform/; the model holds the one chosen at start.
class StartAtLogin {
  public:
    virtual ~StartAtLogin() = default;
    // Brings the registration in line with `wanted`; a failure is logged, nothing else.
    virtual void apply(bool wanted) const = 0;
    // Whether the computer starts the agent for every user, so the per-user choice has no say.
    virtual bool systemWide() const = 0;
};

}  // namespace corva
