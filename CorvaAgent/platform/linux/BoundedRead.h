#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

namespace corva::BoundedRead {

// Whether a symbolic link in the last component of the path is followed.
enum class Links { Follow, Refuse };

// The whole content of a file that another process may control (a sandbox's
// /proc/PID/root/.flatpak-info, /proc/PID/cgroup, a desktop entry in an applications folder),
// read so that no such file can hold the caller up: opened non-blocking (a FIFO opens at once
// and is then refused), checked to be a regular file, read with a cap. No value for anything
// else: a missing or unreadable file, a FIFO, a device, a directory, a link with Links::Refuse,
// or a file longer than `maxBytes` (also one, like many in /proc, that reports size 0).
std::optional<QByteArray> read(const QString& path, qsizetype maxBytes,
                               Links links = Links::Refuse);

// The same for a file whose file system the other process may control too: a FUSE mount whose
// daemon never answers holds open() in the kernel whatever the flags. The read runs on a thread
// of its own and no value comes back once `limit` has passed. A read given up on goes on in the
// background until the file system answers or goes away; while kMaxUnfinished of them do,
// every further read gives up at once, so no number of such files piles up threads.
inline constexpr int kMaxUnfinished = 2;
std::optional<QByteArray> readWithin(const QString& path, qsizetype maxBytes,
                                     std::chrono::milliseconds limit, Links links = Links::Refuse);

}  // namespace corva::BoundedRead
