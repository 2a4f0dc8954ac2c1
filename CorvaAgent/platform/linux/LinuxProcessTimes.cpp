#include "platform/linux/LinuxProcessTimes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/ProcParsers.h"

namespace corva {

LinuxProcessTimes::LinuxProcessTimes(QString procRoot) : procRoot_(std::move(procRoot)) {
    const long hz = sysconf(_SC_CLK_TCK);
    nanosPerTick_ = hz > 0 ? 1000000000ull / quint64(hz) : 10000000ull;
}

std::optional<quint64> LinuxProcessTimes::cpuNanos(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    // Plain open/read: this runs every tick, and QFile costs several times the read itself.
    const QByteArray path =
        (procRoot_ + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"))
            .toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[4096];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const auto ticks = procfs::cpuTicksFromStat(QByteArrayView(buf, qsizetype(n)));
    if (!ticks) return std::nullopt;
    return *ticks * nanosPerTick_;
}

}  // namespace corva
