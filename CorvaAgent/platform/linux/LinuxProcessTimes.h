#pragma once

#include <QString>

#include "capture/Probes.h"

namespace corva {

// Processor time of a process from /proc/PID/stat (utime + stime of the whole process).
class LinuxProcessTimes : public ProcessTimes {
  public:
    explicit LinuxProcessTimes(QString procRoot = QStringLiteral("/proc"));
    std::optional<quint64> cpuNanos(qint32 pid) override;

  private:
    QString procRoot_;
    quint64 nanosPerTick_;
};

}  // namespace corva
