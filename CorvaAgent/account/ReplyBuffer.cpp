#include "account/ReplyBuffer.h"

#include <QNetworkReply>

namespace corva {

namespace {

// What Qt may hold between two reads; the rest waits in the socket.
constexpr qint64 kReadSlice = 64 * 1024;

}  // namespace

ReplyBuffer::ReplyBuffer(QNetworkReply* reply, qint64 limit)
    : QObject(reply), reply_(reply), limit_(limit) {
    setObjectName(QStringLiteral("corvaReplyBuffer"));
    reply->setReadBufferSize(kReadSlice);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyBuffer::drain);
}

void ReplyBuffer::attach(QNetworkReply* reply, qint64 limit) {
    new ReplyBuffer(reply, limit);
}

void ReplyBuffer::drain() {
    if (!reply_->isOpen()) return;
    body_.append(reply_->read(limit_ + 1 - body_.size()));
    if (body_.size() > limit_) {
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
    }
}

QByteArray ReplyBuffer::body(QNetworkReply* reply, qint64 limit) {
    auto* buffer = reply->findChild<ReplyBuffer*>(QStringLiteral("corvaReplyBuffer"),
                                                  Qt::FindDirectChildrenOnly);
    if (!buffer) return reply->read(limit + 1);
    buffer->drain();
    return buffer->body_;
}

}  // namespace corva
