#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "account/AccountMessages.h"
#include "account/Endpoint.h"
#include "account/Identity.h"
#include "account/Network.h"
#include "model/AppModel.h"

namespace corva {

namespace {

QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

void AppModel::loginAndEnroll(const QString& server, const QString& email, const QString& password,
                              std::function<void(bool ok, std::optional<QString> message)> done) {
    using AccountMessages::Kind;
    const QString base = Endpoint::normaliseBase(server);
    const auto loginURL = Endpoint::join(base, Endpoint::kLogin);
    if (!loginURL) {
        done(false, AccountMessages::text(Kind::invalidAddress, lang()));
        return;
    }
    QNetworkReply* login = network().post(
        Endpoint::loginRequest(*loginURL),
        compact({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}));
    Endpoint::limitBody(login);
    // The handlers hold only the address and the callback; the password and the token end with
    // the request that carries them.
    connect(login, &QNetworkReply::finished, this, [this, login, base, done] {
        login->deleteLater();
        const auto reply = Endpoint::acceptedObject(login);
        const QJsonValue token = reply ? reply->value(QStringLiteral("token")) : QJsonValue();
        // A token that could not go into a header as it stands is no token.
        if (!token.isString() || !Endpoint::headerSafe(token.toString())) {
            done(false, AccountMessages::text(Kind::loginFailed, lang()));
            return;
        }
        const auto enrollURL = Endpoint::join(base, Endpoint::kEnroll);
        if (!enrollURL) {
            done(false, AccountMessages::text(Kind::invalidAddress, lang()));
            return;
        }
        QNetworkReply* enroll =
            network().post(Endpoint::enrollRequest(*enrollURL, token.toString()),
                           compact({{QStringLiteral("machine_uid"), hardwareUID()},
                                    {QStringLiteral("machine_name"), Identity::computerName()}}));
        Endpoint::limitBody(enroll);
        connect(enroll, &QNetworkReply::finished, this, [this, enroll, base, done] {
            enroll->deleteLater();
            const auto reply = Endpoint::acceptedObject(enroll);
            const QJsonValue key = reply ? reply->value(QStringLiteral("api_key")) : QJsonValue();
            if (!key.isString() || !Endpoint::headerSafe(key.toString())) {
                done(false, AccountMessages::text(Kind::enrollFailed, lang()));
                return;
            }
            setServerURL(base);
            setApiKey(key.toString());
            save();
            refreshIdentity();
            done(true, std::nullopt);
        });
    });
}

}  // namespace corva
