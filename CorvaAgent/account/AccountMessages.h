#pragma once

#include <QString>

namespace corva {

// The messages sign-in reports, in the language `lang` names at the moment they are built.
// They are picked here rather than through an installed translator so that the rule holds
// wherever the model runs; account.ts carries the same pairs for the translation tools.
namespace AccountMessages {

enum class Kind { invalidAddress, loginFailed, enrollFailed };

QString text(Kind kind, const QString& lang);

}  // namespace AccountMessages

}  // namespace corva
