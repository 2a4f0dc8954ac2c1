#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>

#include "storage/DataDirectory.h"

namespace corva {

namespace {

struct flock wholeFile(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    return l;
}

}  // namespace

QString InstanceLock::defaultPath() {
    // Beside what it protects, whatever the session says about its runtime folder.
    return DataDirectory::path() + QStringLiteral("/agent.lock");
}

QString InstanceLock::sessionPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st {};
    // Only a runtime folder that is the user's own and private.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        ::stat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        return QDir::cleanPath(runtime + QStringLiteral("/corva-agent.lock"));
    return {};
}

InstanceLock::InstanceLock(QString path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

void InstanceLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

InstanceLock::Result InstanceLock::tryAcquire() {
    if (fd_ >= 0) return Result::acquired;
    const qsizetype slash = path_.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) DataDirectory::ensureExists(path_.left(slash));
    const int fd = ::open(QFile::encodeName(path_).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return Result::unavailable;
    struct stat st {};
    struct flock l = wholeFile(F_WRLCK);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::unavailable;
    }
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        const bool taken = errno == EAGAIN || errno == EACCES;
        ::close(fd);
        return taken ? Result::heldByAnother : Result::unavailable;
    }
    fd_ = fd;
    return Result::acquired;
}

bool InstanceLock::isHeld(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    struct flock l = wholeFile(F_WRLCK);
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace corva
