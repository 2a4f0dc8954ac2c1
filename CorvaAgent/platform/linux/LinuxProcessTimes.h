#pragma once

#include <QString>

#include "capture/Probes.h"

namespace corva {

// Processor time of a process from /proc/PID/stat (utime + stime of the whole process).
// The file of the last process asked about stays open: reading it again from the start gives
// fresh figures at less than half the cost of opening it on every tick.
class LinuxProcessTimes : public ProcessTimes {
  public:
    explicit LinuxProcessTimes(QString procRoot = QStringLiteral("/proc"));
    ~LinuxProcessTimes() override;
    LinuxProcessTimes(const LinuxProcessTimes&) = delete;
    LinuxProcessTimes& operator=(const LinuxProcessTimes&) = delete;

    std::optional<quint64> cpuNanos(qint32 pid) override;

  private:
    int openStat(qint32 pid) const;
    void closeKept();

    QString procRoot_;
    quint64 nanosPerTick_;
    qint32 keptPid_ = 0;
    int keptFd_ = -1;
};

}  // namespace corva
