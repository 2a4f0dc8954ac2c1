#pragma once

#include <QString>

#include "capture/ActivityState.h"
#include "capture/AppCategory.h"
#include "capture/Timestamp.h"

namespace corva {

// One observation, built once per sampler tick and never changed afterwards.
struct Sample {
    Timestamp timestamp = 0;
    QString bundleID;
    QString appName;
    QString windowTitle;  // already cleaned
    AppCategory category = AppCategory::other;
    double idleSeconds = 0;
    double cpuPercent = 0;
    bool screenLocked = false;
    ActivityState state = ActivityState::offtask;

    QString key() const;
};

}  // namespace corva
