#include "model/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace corva::AtomicFile {

namespace {

bool fail(QString* error, int err) {
    if (error) *error = QString::fromLocal8Bit(std::strerror(err));
    return false;
}

}  // namespace

bool write(const QString& path, const QByteArray& data, mode_t mode, QString* error, Sync sync) {
    const QFileInfo info(path);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    QByteArray tmpl = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";

    // mkstemp creates the file 0600 with O_EXCL, so nobody else can have it open or linked.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail(error, errno);

    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return fail(error, err);
    };

    if (::fchmod(fd, mode) != 0) return abandon(errno);
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        p += n;
        left -= n;
    }
    if (sync == Sync::Durable && ::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, err);
    }
    if (::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, err);
    }
    if (sync == Sync::Informational) return true;
    // Make the rename itself durable; the new content is already complete either way.
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace corva::AtomicFile
