#include "shell/AuthorizationGate.h"

#include <optional>

#include "model/AppModel.h"
#include "shell/AdminCheck.h"
#include "shell/PasscodePrompt.h"

namespace corva {

AuthorizationGate::AuthorizationGate(AppModel& model, AdminCheck& admin, QObject* parent)
    : QObject(parent), model_(model), admin_(admin) {}

bool AuthorizationGate::ask(const QString& reason, AdminAction action) {
    // A copy: the prompt runs an event loop in which an identity refresh may replace it.
    if (const std::optional<Passcode> passcode = model_.passcode()) {
        return PasscodePrompt::pede(reason, *passcode, tr("Corvane password"),
                                    tr("Wrong password. Try again."));
    }
    return admin_.authenticate(action);
}

}  // namespace corva
