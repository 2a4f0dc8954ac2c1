#pragma once

#include <QString>

namespace corva {

// The purposes an administrator can authorise. Each is its own polkit action, so that the
// authentication dialog shows that action's own reason (polkit shows an ordinary caller only
// the message of the policy file).
enum class AdminAction { pause, quit, settings };

inline QString adminActionId(AdminAction action) {
    switch (action) {
        case AdminAction::pause:
            return QStringLiteral("tech.veldmark.corvane.agent.pause");
        case AdminAction::quit:
            return QStringLiteral("tech.veldmark.corvane.agent.quit");
        case AdminAction::settings:
            return QStringLiteral("tech.veldmark.corvane.agent.settings");
    }
    return QStringLiteral("tech.veldmark.corvane.agent.settings");
}

}  // namespace corva
