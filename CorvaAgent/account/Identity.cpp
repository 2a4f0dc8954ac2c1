#include "account/Identity.h"

#include <QMessageAuthenticationCode>
#include <cctype>
#include <optional>

#include "account/MachineIdentity.h"
#include "corva/BuildConfig.h"
#include "model/AppModel.h"

namespace corva {

namespace {

// This application's fixed id: the raw machine id never leaves the computer, only an HMAC of
// this id keyed with it. Changing it changes every computer's identity on the server.
constexpr unsigned char kApplicationID[16] = {0xda, 0x8f, 0x90, 0xcb, 0x28, 0x8f, 0x46, 0x31,
                                              0x8b, 0x17, 0x68, 0x7d, 0x74, 0xf1, 0x2b, 0xbd};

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

QString computerName() {
    const auto identity = MachineIdentity::installed();
    return identity ? identity->computerName() : QString();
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
    // Without a readable machine id the text is empty, which is no machine id.
    const auto identity = MachineIdentity::installed();
    return Identity::appSpecificID(identity ? identity->machineIdText() : QByteArray());
}

}  // namespace corva
