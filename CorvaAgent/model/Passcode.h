#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace corva {

// The organisation's passcode verifier: a salted PBKDF2-HMAC-SHA-256 digest.
struct Passcode {
    QString salt;  // standard Base64
    QString hash;  // standard Base64; its decoded length is the derived-key length
    qint64 iterations = 0;

    // True when `typed` matches the verifier; false for every malformed verifier.
    bool confere(const QString& typed) const;

    bool operator==(const Passcode&) const = default;

    QJsonObject toJson() const;
    // No value unless "salt", "hash" (strings) and "iterations" (an integer number) are all there.
    static std::optional<Passcode> fromJson(const QJsonValue& value);
};

}  // namespace corva
