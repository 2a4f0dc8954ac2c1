#include "model/OrganisationDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <cerrno>
#include <cstring>

namespace corva {

std::optional<OrganisationDefaults> OrganisationDefaults::parse(const QByteArray& json,
                                                                QString* error) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error) *error = QStringLiteral("não é um objeto JSON");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    OrganisationDefaults d;
    if (o.contains(QLatin1String("server_url"))) {
        const QJsonValue v = o.value(QLatin1String("server_url"));
        if (!v.isString() || v.toString().trimmed().isEmpty()) {
            if (error) *error = QStringLiteral("server_url não é um endereço");
            return std::nullopt;
        }
        d.serverURL = v.toString().trimmed();
    }
    if (o.contains(QLatin1String("language"))) {
        const QString v = o.value(QLatin1String("language")).toString();
        if (v != u"pt" && v != u"en" && v != u"system") {
            if (error) *error = QStringLiteral("language não é \"pt\", \"en\" nem \"system\"");
            return std::nullopt;
        }
        d.language = v;
    }
    return d;
}

OrganisationDefaults OrganisationDefaults::load(const QString& path) {
    if (path.isEmpty()) return {};
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            qWarning().noquote() << QStringLiteral("CorvaAgent: %1 ignorado: %2")
                                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    QString error;
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = QStringLiteral("não é um arquivo comum");
    } else if (st.st_size > kMaxBytes) {
        error = QStringLiteral("maior que %1 bytes").arg(kMaxBytes);
    } else {
        // Read with a cap: the size may grow between the check and the read.
        bytes.resize(kMaxBytes + 1);
        qsizetype got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0) break;
            got += n;
            if (got > kMaxBytes) {
                error = QStringLiteral("maior que %1 bytes").arg(kMaxBytes);
                break;
            }
        }
        bytes.truncate(got);
    }
    ::close(fd);
    if (error.isEmpty()) {
        if (std::optional<OrganisationDefaults> d = parse(bytes, &error)) return *d;
    }
    qWarning().noquote() << QStringLiteral("CorvaAgent: %1 ignorado: %2").arg(path, error);
    return {};
}

}  // namespace corva
