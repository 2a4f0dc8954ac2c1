#pragma once

#include <QHash>
#include <QtGlobal>

#include "capture/Probes.h"
#include "capture/Timestamp.h"

namespace corva {

// CPU use of a process between two readings, in percent of one processor (400 for a process
// that kept four processors busy). Keeps one small record per process ever asked about.
class ProcessCPU {
  public:
    struct Prev {
        quint64 cpuNanos = 0;
        double at = 0;  // when, on the caller's monotonic clock
    };

    explicit ProcessCPU(ProcessTimes& times) : times_(times) {}

    // `now` is seconds on a clock that only moves forward at its own pace (not the wall
    // clock, which can be stepped), so that the time between two readings is what passed.
    double percent(qint32 pid, double now);

    QHash<qint32, Prev> lastByPID;

  private:
    ProcessTimes& times_;
};

}  // namespace corva
