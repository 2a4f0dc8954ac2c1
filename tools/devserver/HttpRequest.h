#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace corva::devserver {

// One HTTP/1.1 request read off a connection.
struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent, query included
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;  // names as sent
    QByteArray body;
    bool secure = false;    // it came over TLS
    qint64 connection = 0;  // which of the server's connections it came on, from 1

    QByteArray path() const;                          // target without the query
    QByteArray header(const QByteArray& name) const;  // first match, case-insensitive
    bool keepAlive() const;
};

// Incremental parser: feed bytes, take complete requests. Limits keep a broken or hostile
// client from growing the buffer without end.
class HttpParser {
  public:
    enum class Result { needMore, request, bad, tooLarge };

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;

    explicit HttpParser(qsizetype maxBodyBytes = kMaxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

    void feed(const QByteArray& bytes) { buffer_.append(bytes); }
    // Takes the next complete request out of the buffer.
    Result next(HttpRequest& out);

  private:
    QByteArray buffer_;
    qsizetype maxBodyBytes_;
};

}  // namespace corva::devserver
