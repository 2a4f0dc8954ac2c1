#include "platform/linux/LinuxProcessTimes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/ProcParsers.h"

namespace corva {

namespace {

ssize_t readFromStart(int fd, char* buf, size_t size) {
    ssize_t n;
    do {
        n = ::pread(fd, buf, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

LinuxProcessTimes::LinuxProcessTimes(QString procRoot) : procRoot_(std::move(procRoot)) {
    const long hz = sysconf(_SC_CLK_TCK);
    nanosPerTick_ = hz > 0 ? 1000000000ull / quint64(hz) : 10000000ull;
}

LinuxProcessTimes::~LinuxProcessTimes() {
    closeKept();
}

int LinuxProcessTimes::openStat(qint32 pid) const {
    // Plain open/read: this runs every tick, and QFile costs several times the read itself.
    const QByteArray path =
        (procRoot_ + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"))
            .toLocal8Bit();
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

void LinuxProcessTimes::closeKept() {
    if (keptFd_ >= 0) ::close(keptFd_);
    keptFd_ = -1;
    keptPid_ = 0;
}

std::optional<quint64> LinuxProcessTimes::cpuNanos(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = -1;
    if (pid == keptPid_) n = readFromStart(keptFd_, buf, sizeof buf);
    if (n <= 0) {
        // A kept file of a process that has ended reads as an error even when its number has
        // been given to a new process, so one fresh open tells the two apart.
        closeKept();
        const int fd = openStat(pid);
        if (fd < 0) return std::nullopt;
        n = readFromStart(fd, buf, sizeof buf);
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        keptFd_ = fd;
        keptPid_ = pid;
    }
    const auto ticks = procfs::cpuTicksFromStat(QByteArrayView(buf, qsizetype(n)));
    if (!ticks) return std::nullopt;
    return *ticks * nanosPerTick_;
}

}  // namespace corva
