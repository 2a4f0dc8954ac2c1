#include "cli/AgentState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <cerrno>

namespace corva {

namespace {

constexpr qint64 kMaxBytes = 64 * 1024;

QJsonValue time(const std::optional<QDateTime>& t) {
    if (!t) return QJsonValue::Null;
    return t->toUTC().toString(Qt::ISODateWithMs);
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

std::optional<AgentState> AgentState::read(const QString& file) {
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxBytes) {
        bytes.resize(kMaxBytes);
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.truncate(n > 0 ? n : 0);
    }
    ::close(fd);
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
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
    const QString temp =
        file + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                             QLatin1Char('0'));
    const QByteArray nativeTemp = QFile::encodeName(temp);
    const int fd =
        ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    const bool ok = ::close(fd) == 0 && done == data.size() &&
                    ::rename(nativeTemp.constData(), QFile::encodeName(file).constData()) == 0;
    if (!ok) ::unlink(nativeTemp.constData());
    return ok;
}

}  // namespace corva
