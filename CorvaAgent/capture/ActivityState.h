#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace corva {

// What the user is doing. Declaration order matters to nobody but readers; the text forms are
// stored and uploaded and never change.
enum class ActivityState { working, rendering, communication, offtask, idle, locked };

QString toText(ActivityState state);
// Exact, case-sensitive reverse of toText; no value for any other text.
std::optional<ActivityState> activityStateFromText(QStringView text);

}  // namespace corva
