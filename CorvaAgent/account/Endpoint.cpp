#include "account/Endpoint.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <algorithm>

#include "model/AppModel.h"

namespace corva::Endpoint {

namespace {

bool isHorizontalSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QNetworkRequest baseRequest(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Every request carries a secret (password, token or API key): never follow a redirect to
    // another origin, where Qt would send it along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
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
    // Qt then stops reading from the socket once one byte more than the limit is held, so a
    // reply never costs much more memory than the limit even before the checks below run.
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    // Checked on every arrival: downloadProgress is throttled, and a fast server gets many
    // megabytes in between two of its signals.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > kMaxReplyBytes) reply->abort();
    });
    // A length announced past the limit is refused before its body arrives.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxReplyBytes) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply](qint64 received, qint64 total) {
                         if (received > kMaxReplyBytes || total > kMaxReplyBytes) reply->abort();
                     });
}

int httpStatus(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : -1;
}

std::optional<QJsonObject> acceptedObject(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200) return std::nullopt;
    const QByteArray body = reply->read(kMaxReplyBytes + 1);
    if (body.isEmpty() || body.size() > kMaxReplyBytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace corva::Endpoint
