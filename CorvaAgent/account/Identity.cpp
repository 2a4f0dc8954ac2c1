#include "account/Identity.h"

#include <unistd.h>

#include <QFile>
#include <QMessageAuthenticationCode>
#include <cctype>
#include <optional>

#include "corva/BuildConfig.h"
#include "model/AppModel.h"

namespace corva {

namespace {

// This application's fixed id: the raw machine id never leaves the computer, only an HMAC of
// this id keyed with it. Changing it changes every computer's identity on the server.
constexpr unsigned char kApplicationID[16] = {0xda, 0x8f, 0x90, 0xcb, 0x28, 0x8f, 0x46, 0x31,
                                              0x8b, 0x17, 0x68, 0x7d, 0x74, 0xf1, 0x2b, 0xbd};

QString& machineIdPathStorage() {
    static QString path = QStringLiteral("/etc/machine-id");
    return path;
}

// 32 hex digits, optionally followed by one line break, and not all zero.
std::optional<QByteArray> parseMachineId(QByteArray text) {
    if (text.endsWith('\n')) text.chop(1);
    if (text.size() != 32) return std::nullopt;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    const QByteArray id = QByteArray::fromHex(text);
    if (id.count('\0') == id.size()) return std::nullopt;
    return id;
}

// Undoes shell-style quoting of an os-release style value.
QString unquote(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        const QChar quote = value.front();
        value = value.mid(1, value.size() - 2);
        if (quote == u'\'') return value;
    }
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) ++i;
        out.append(value[i]);
    }
    return out;
}

}  // namespace

namespace Identity {

QString appSpecificID(const QByteArray& machineIdText) {
    const auto key = parseMachineId(machineIdText);
    if (!key) return QStringLiteral("unknown-mac");
    QByteArray id = QMessageAuthenticationCode::hash(
                        QByteArray(reinterpret_cast<const char*>(kApplicationID), 16), *key,
                        QCryptographicHash::Sha256)
                        .left(16);
    // A version 4, variant 1 UUID, as systemd makes it.
    id[6] = char((uchar(id[6]) & 0x0F) | 0x40);
    id[8] = char((uchar(id[8]) & 0x3F) | 0x80);
    const QByteArray hex = id.toHex().toUpper();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20));
}

QString machineIdPath() {
    return machineIdPathStorage();
}

void setMachineIdPath(const QString& path) {
    machineIdPathStorage() = path;
}

QString prettyHostname(const QString& machineInfoPath) {
    QFile file(machineInfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1String("PRETTY_HOSTNAME="))) return unquote(line.mid(16));
    }
    return {};
}

QString computerName() {
    const QString pretty = prettyHostname(QStringLiteral("/etc/machine-info"));
    if (!pretty.isEmpty()) return pretty;
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return QString::fromLocal8Bit(name);
}

}  // namespace Identity

QString AppModel::versaoAgente() {
    const QString version = QString::fromUtf8(build::kVersion);
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

QString AppModel::versaoCompleta() {
    const QString version = versaoAgente();
    const QString buildNumber = QString::fromUtf8(build::kBuildNumber);
    if (version == QLatin1String("dev") && QString::fromUtf8(build::kVersion).isEmpty()) {
        return version;
    }
    return buildNumber.isEmpty() ? version : version + QStringLiteral(" (") + buildNumber + u')';
}

QString AppModel::hardwareUID() {
    QFile file(Identity::machineIdPath());
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown-mac");
    return Identity::appSpecificID(file.read(64));
}

}  // namespace corva
