#pragma once

#include <QUrl>

class QNetworkReply;

namespace corva::Endpoint {

// Every request carries a secret (password, token or API key), which Qt sends along to
// wherever a redirect points. A redirect is followed only to the same origin (scheme, host and
// port), or to the same host with http upgraded to https (on any port); never to another host
// and never from https to http.
bool redirectAllowed(const QUrl& from, const QUrl& to);

// Applies redirectAllowed to every redirect of `reply`, against the address it was sent to; a
// refused redirect aborts the reply. The request must carry UserVerifiedRedirectPolicy.
void guardRedirects(QNetworkReply* reply);

}  // namespace corva::Endpoint
