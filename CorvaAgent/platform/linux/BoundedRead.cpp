#include "platform/linux/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <future>
#include <system_error>
#include <thread>

namespace corva::BoundedRead {

namespace {

std::atomic<int> gUnfinished{0};

}  // namespace

std::optional<QByteArray> read(const QString& path, qsizetype maxBytes, Links links) {
    if (maxBytes < 0) return std::nullopt;
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;

    std::optional<QByteArray> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        // Reading one byte beyond the cap tells a file that grew, or that reports no size (as
        // many in /proc do), from one that fits exactly.
        const qsizetype limit = maxBytes + 1;
        QByteArray buf(qMin(limit, st.st_size > 0 ? qsizetype(st.st_size) + 1 : 4096),
                       Qt::Uninitialized);
        qsizetype got = 0;
        bool failed = false;
        for (;;) {
            if (got == buf.size()) {
                if (buf.size() == limit) break;
                buf.resize(qMin(limit, buf.size() * 2));
            }
            const ssize_t n = ::read(fd, buf.data() + got, size_t(buf.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            got += n;
        }
        if (!failed && got <= maxBytes) {
            buf.truncate(got);
            result = std::move(buf);
        }
    }
    ::close(fd);
    return result;
}

std::optional<QByteArray> readWithin(const QString& path, qsizetype maxBytes,
                                     std::chrono::milliseconds limit, Links links) {
    if (gUnfinished.fetch_add(1) >= kMaxUnfinished) {
        gUnfinished.fetch_sub(1);
        return std::nullopt;
    }
    std::promise<std::optional<QByteArray>> promise;
    std::future<std::optional<QByteArray>> answer = promise.get_future();
    try {
        // The thread owns the promise: it may outlive the caller's wait.
        std::thread([promise = std::move(promise), path, maxBytes, links]() mutable {
            auto got = read(path, maxBytes, links);
            // Counted off before the caller can see the answer, so its next read is not turned
            // away on account of this one.
            gUnfinished.fetch_sub(1);
            promise.set_value(std::move(got));
        }).detach();
    } catch (const std::system_error&) {  // no thread to be had: read nothing
        gUnfinished.fetch_sub(1);
        return std::nullopt;
    }
    if (answer.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return answer.get();
}

}  // namespace corva::BoundedRead
