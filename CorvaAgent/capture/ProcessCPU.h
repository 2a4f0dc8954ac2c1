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
        Timestamp wallTime = 0;
    };

    explicit ProcessCPU(ProcessTimes& times) : times_(times) {}

    double percent(qint32 pid, Timestamp now);

    QHash<qint32, Prev> lastByPID;

  private:
    ProcessTimes& times_;
};

}  // namespace corva
