#include "platform/linux/LinuxProcessTimes.h"

#include <unistd.h>
#include <QFile>

#include "platform/linux/ProcParsers.h"

namespace corva {

LinuxProcessTimes::LinuxProcessTimes(QString procRoot) : procRoot_(std::move(procRoot)) {
    const long hz = sysconf(_SC_CLK_TCK);
    nanosPerTick_ = hz > 0 ? 1000000000ull / quint64(hz) : 10000000ull;
}

std::optional<quint64> LinuxProcessTimes::cpuNanos(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    QFile f(procRoot_ + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
    char buf[4096];
    const qint64 n = f.read(buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    const auto ticks = procfs::cpuTicksFromStat(QByteArrayView(buf, n));
    if (!ticks) return std::nullopt;
    return *ticks * nanosPerTick_;
}

}  // namespace corva
