#include "account/Endpoint.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <algorithm>

#include "account/Redirects.h"
#include "account/ReplyBuffer.h"
#include "model/AppModel.h"

namespace corva::Endpoint {

namespace {

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QNetworkRequest baseRequest(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Every request carries a secret: each redirect is checked by guardRedirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

void setAgentHeaders(QNetworkRequest& request, const QString& apiKey) {
    // A key that cannot be sent as it stands is not sent at all; the server then refuses the
    // request as it would any unknown key.
    if (headerSafe(apiKey)) request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setRawHeader("X-Agent-Version", AppModel::versaoAgente().toUtf8());
    request.setRawHeader("X-Agent-Platform", kPlatform);
}

}  // namespace

QString normaliseBase(const QString& server) {
    qsizetype begin = 0;
    qsizetype end = server.size();
    while (begin < end && isHorizontalSpace(server[begin])) ++begin;
    while (end > begin && isHorizontalSpace(server[end - 1])) --end;
    QString base = server.mid(begin, end - begin);
    if (base.endsWith(u'/')) base.chop(1);
    return base;
}

std::optional<QUrl> join(const QString& base, const char* path) {
    const QUrl url(base + QLatin1String(path), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url;
}

bool headerSafe(const QString& value) {
    return std::none_of(value.cbegin(), value.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

QNetworkRequest loginRequest(const QUrl& url) {
    QNetworkRequest request = baseRequest(url, kLoginTimeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    return request;
}

QNetworkRequest enrollRequest(const QUrl& url, const QString& token) {
    QNetworkRequest request = baseRequest(url, kEnrollTimeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    if (headerSafe(token)) request.setRawHeader("X-Auth-Token", token.toUtf8());
    return request;
}

QNetworkRequest meRequest(const QUrl& url, const QString& apiKey) {
    QNetworkRequest request = baseRequest(url, kMeTimeoutMs);
    setAgentHeaders(request, apiKey);
    return request;
}

QNetworkRequest ingestRequest(const QUrl& url, const QString& apiKey) {
    QNetworkRequest request = baseRequest(url, kIngestTimeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    setAgentHeaders(request, apiKey);
    return request;
}

void limitBody(QNetworkReply* reply) {
    // Every byte is counted as it arrives, so the cap holds for an answer without a length
    // (chunked, or ended by the close) as for one that announces its length.
    ReplyBuffer::attach(reply, kMaxReplyBytes);
    guardRedirects(reply);
    // A length announced past the limit is refused before its body arrives.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBytes) reply->abort();
    });
}

int httpStatus(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

std::optional<QJsonObject> acceptedObject(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200) return std::nullopt;
    const QByteArray body = ReplyBuffer::body(reply, kMaxReplyBytes);
    if (body.isEmpty() || body.size() > kMaxReplyBytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace corva::Endpoint
