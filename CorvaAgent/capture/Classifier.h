#pragma once

#include <QStringView>

#include "capture/ActivityState.h"
#include "capture/AppCategory.h"

namespace corva {

class Classifier {
  public:
    double absentAfterSeconds = 180.0;
    double renderingCPUPercent = 25.0;

    AppCategory category(QStringView bundleID) const;
    ActivityState state(bool screenLocked, double idleSeconds, double cpuPercent,
                        AppCategory category) const;
};

}  // namespace corva
