#include "capture/ProcessCPU.h"

namespace corva {

double ProcessCPU::percent(qint32 pid, double now) {
    const std::optional<quint64> total = times_.cpuNanos(pid);
    if (!total) {
        // Gone (or unreadable): a later process with this id starts from a first reading.
        lastByPID.remove(pid);
        return 0;
    }
    auto it = lastByPID.find(pid);
    if (it == lastByPID.end()) {
        lastByPID.insert(pid, Prev{*total, now});
        return 0;
    }
    const double elapsed = now - it->at;
    if (!(elapsed > 0)) {
        *it = Prev{*total, now};
        return 0;
    }
    const quint64 used = *total >= it->cpuNanos ? *total - it->cpuNanos : 0;
    const double result = static_cast<double>(used) / 1e9 / elapsed * 100.0;
    *it = Prev{*total, now};
    return result;
}

}  // namespace corva
