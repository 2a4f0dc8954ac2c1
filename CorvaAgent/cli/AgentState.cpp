#include "cli/AgentState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>

#include "model/AtomicFile.h"

namespace corva {

namespace {

constexpr qint64 kMaxBytes = 64 * 1024;

// As Qt::ISODateWithMs writes a UTC time ("2026-12-18T09:30:00.250Z"), by hand: Qt's own
// formatting costs some 13,000 instructions a time, and the file is written at every upload.
QJsonValue time(const std::optional<QDateTime>& t) {
    if (!t || !t->isValid()) return QJsonValue::Null;
    const QDateTime utc = t->toUTC();
    const QDate d = utc.date();
    const QTime c = utc.time();
    if (d.year() < 0 || d.year() > 9999) return utc.toString(Qt::ISODateWithMs);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year(),
                                d.month(), d.day(), c.hour(), c.minute(), c.second(), c.msec());
    return QString::fromLatin1(text, n);
}

std::optional<QDateTime> time(const QJsonValue& v) {
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return t;
}

}  // namespace

QString AgentState::fileIn(const QString& dataDirectory) {
    return dataDirectory + QStringLiteral("/agent-state.json");
}

QByteArray AgentState::toJson() const {
    const QJsonObject o{{"window_access", windowAccess},
                        {"window_access_through", windowAccessThrough},
                        {"connected_as", connectedAs},
                        {"last_upload", time(lastUpload)},
                        {"last_upload_ok", lastUploadOK},
                        {"last_success", time(lastSuccess)},
                        {"database_writes_failing", databaseWritesFailing}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

namespace {

// The file's text, or nothing when it is absent, not a plain file or too large. Read under a
// shared lock: the agent rewrites the file in place under an exclusive one, for microseconds.
std::optional<QByteArray> readBytes(const QByteArray& file) {
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Another process of the user's that holds the lock for longer is not waited for: the
    // file is informational.
    for (int i = 0; i < 50 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++i)
        ::usleep(2000);
    std::optional<QByteArray> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxBytes) {
        bytes.emplace(kMaxBytes, Qt::Uninitialized);
        const ssize_t n = ::pread(fd, bytes->data(), size_t(bytes->size()), 0);
        bytes->truncate(n > 0 ? n : 0);
    }
    ::close(fd);
    return bytes;
}

// All of `data` into `fd` from its start, over what is there.
bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Rewrites an existing state file in place: true when it was the agent's own (a plain file
// of this user, mode 0600, one name) and now holds `data`. A reader holding the file meanwhile
// is not waited for: the file is then replaced whole, which leaves the reader the old text.
bool rewrite(const QByteArray& file, const QByteArray& data) {
    const int fd = ::open(file.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600 &&
              ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ok = ok && writeAll(fd, data);
    if (ok && st.st_size > data.size()) ok = ::ftruncate(fd, off_t(data.size())) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

std::optional<AgentState> AgentState::read(const QString& file) {
    const std::optional<QByteArray> bytes = readBytes(QFile::encodeName(file));
    if (!bytes) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    AgentState s;
    s.windowAccess = o.value(QLatin1String("window_access")).toBool();
    s.windowAccessThrough = o.value(QLatin1String("window_access_through")).toString();
    s.connectedAs = o.value(QLatin1String("connected_as")).toString();
    s.lastUpload = time(o.value(QLatin1String("last_upload")));
    s.lastUploadOK = o.value(QLatin1String("last_upload_ok")).toBool();
    s.lastSuccess = time(o.value(QLatin1String("last_success")));
    s.databaseWritesFailing = o.value(QLatin1String("database_writes_failing")).toBool();
    return s;
}

bool AgentState::write(const QString& file) const {
    const QByteArray data = toJson();
    // Once the file exists it is rewritten where it is: a new file renamed over it at every
    // upload cost the file system a new inode and two changes of the folder each minute, some
    // 250 µs of CPU against 10. Only a file made the first time, or one that is no longer the
    // agent's own as it left it, is replaced whole.
    if (rewrite(QFile::encodeName(file), data)) return true;
    return AtomicFile::write(file, data, 0600, nullptr, AtomicFile::Sync::Informational);
}

}  // namespace corva
