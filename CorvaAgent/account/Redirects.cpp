#include "account/Redirects.h"

#include <QNetworkReply>

namespace corva::Endpoint {

namespace {

int effectivePort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}

}  // namespace

bool redirectAllowed(const QUrl& from, const QUrl& to) {
    if (!to.isValid() || to.host().isEmpty()) return false;
    if (to.host().compare(from.host(), Qt::CaseInsensitive) != 0) return false;
    const QString fromScheme = from.scheme().toLower();
    const QString toScheme = to.scheme().toLower();
    if (fromScheme == toScheme) return effectivePort(from) == effectivePort(to);
    return fromScheme == QLatin1String("http") && toScheme == QLatin1String("https");
}

void guardRedirects(QNetworkReply* reply) {
    const QUrl origin = reply->url();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl& to) {
        if (redirectAllowed(origin, to)) {
            emit reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
}

}  // namespace corva::Endpoint
