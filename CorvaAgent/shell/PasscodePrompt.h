#pragma once

#include <QString>

#include "model/Passcode.h"

namespace corva::PasscodePrompt {

// Modal prompt for the organisation's passcode, at most three attempts. `message` is shown at
// the first attempt, `erro` after a wrong entry. True when a correct passcode was entered.
bool pede(const QString& message, const Passcode& passcode, const QString& titulo,
          const QString& erro);

}  // namespace corva::PasscodePrompt
