#include "capture/ActivityState.h"

namespace corva {

QString toText(ActivityState state) {
    switch (state) {
        case ActivityState::working:
            return QStringLiteral("working");
        case ActivityState::rendering:
            return QStringLiteral("rendering");
        case ActivityState::communication:
            return QStringLiteral("communication");
        case ActivityState::offtask:
            return QStringLiteral("offtask");
        case ActivityState::idle:
            return QStringLiteral("idle");
        case ActivityState::locked:
            return QStringLiteral("locked");
    }
    return QStringLiteral("offtask");
}

std::optional<ActivityState> activityStateFromText(QStringView text) {
    for (ActivityState s :
         {ActivityState::working, ActivityState::rendering, ActivityState::communication,
          ActivityState::offtask, ActivityState::idle, ActivityState::locked}) {
        if (text == toText(s)) return s;
    }
    return std::nullopt;
}

}  // namespace corva
