#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkReply;

namespace corva {

// What every request to the organisation's server has in common: the base address rule, the
// endpoint paths, the headers and time-outs of each endpoint, and when a reply counts.
namespace Endpoint {

inline constexpr char kLogin[] = "/auth/login";
inline constexpr char kEnroll[] = "/v1/enroll-self";
inline constexpr char kMe[] = "/v1/me";
inline constexpr char kIngest[] = "/v1/ingest";

inline constexpr int kLoginTimeoutMs = 12000;
inline constexpr int kEnrollTimeoutMs = 12000;
inline constexpr int kMeTimeoutMs = 10000;
inline constexpr int kIngestTimeoutMs = 30000;

// Replies larger than this are cut off: a hostile server must not exhaust memory.
inline constexpr qint64 kMaxReplyBytes = 1024 * 1024;

inline constexpr char kPlatform[] = "linux";

// Trims horizontal white space (space, tab, Unicode space separators) at both ends, not line
// breaks, then drops one trailing "/".
QString normaliseBase(const QString& server);

// base + path parsed strictly; no value unless it has a scheme and a host.
std::optional<QUrl> join(const QString& base, const char* path);

// True when the text holds no control character (C0, DEL or C1): only such a token or key may
// go into a header, where a line break would start header lines of the server's choosing.
bool headerSafe(const QString& value);

QNetworkRequest loginRequest(const QUrl& url);
QNetworkRequest enrollRequest(const QUrl& url, const QString& token);
QNetworkRequest meRequest(const QUrl& url, const QString& apiKey);
QNetworkRequest ingestRequest(const QUrl& url, const QString& apiKey);

// Aborts the reply once its body grows past kMaxReplyBytes (it then ends in an error), and
// follows only the redirects guardRedirects allows.
void limitBody(QNetworkReply* reply);

// HTTP status of a finished reply, or -1 when there was no HTTP response.
int httpStatus(QNetworkReply* reply);

// The reply's JSON object when it is accepted: an HTTP response with status exactly 200,
// delivered whole, with a body that is a JSON object. Reads the body.
std::optional<QJsonObject> acceptedObject(QNetworkReply* reply);

}  // namespace Endpoint

}  // namespace corva
