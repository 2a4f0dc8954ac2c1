#pragma once

#include <QString>
#include <QtGlobal>

#include "capture/ActivityState.h"
#include "capture/AppCategory.h"
#include "capture/Timestamp.h"

namespace corva {

// A session under construction: consecutive samples with the same key.
struct SessionRow {
    Timestamp startTS = 0;
    Timestamp endTS = 0;
    QString bundleID;
    QString appName;
    QString windowTitle;
    AppCategory category = AppCategory::other;
    ActivityState state = ActivityState::offtask;
    double sumCPU = 0;
    double maxCPU = 0;
    qint64 samples = 0;
    double idleAtEnd = 0;

    // bundleID + "|" + state + "|" + windowTitle, with no escaping.
    QString key() const;
    // sumCPU / samples, or 0 when samples is below 1.
    double averageCPU() const;
};

}  // namespace corva
