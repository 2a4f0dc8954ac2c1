#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "account/Endpoint.h"
#include "account/Network.h"
#include "model/AppModel.h"

namespace corva {

QString AppModel::base() const {
    return Endpoint::normaliseBase(serverURL_);
}

void AppModel::refreshIdentity() {
    if (!configured()) {
        setServerReachable(false);
        return;
    }
    const auto url = Endpoint::join(base(), Endpoint::kMe);
    if (!url) {
        setServerReachable(false);
        return;
    }
    QNetworkReply* reply = network().get(Endpoint::meRequest(*url, apiKey_));
    Endpoint::limitBody(reply);
    // Replies are applied in the order they arrive, also after a disconnect.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const auto me = Endpoint::acceptedObject(reply);
        setServerReachable(me.has_value());
        if (!me) return;
        const QString employee = me->value(QStringLiteral("employee_name")).toString();
        const QString machine = me->value(QStringLiteral("machine_name")).toString();
        setConnectedAs(employee + QStringLiteral(" \u00B7 ") + machine);
        std::optional<Passcode> verifier =
            Passcode::fromJson(me->value(QStringLiteral("passcode")));
        if (verifier != passcode_) {
            setPasscode(std::move(verifier));
            save();
        }
    });
}

void AppModel::disconnect() {
    setApiKey(QString());
    setServerURL(QString());
    setConnectedAs(QString());
    setServerReachable(false);
    setSettingsUnlocked(false);
    save();
}

}  // namespace corva
