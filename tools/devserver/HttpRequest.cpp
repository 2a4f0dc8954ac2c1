#include "HttpRequest.h"

namespace corva::devserver {

QByteArray HttpRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool HttpRequest::keepAlive() const {
    const QByteArray connection = header("Connection").toLower();
    if (version == "HTTP/1.0") return connection.contains("keep-alive");
    return !connection.contains("close");
}

HttpParser::Result HttpParser::next(HttpRequest& out) {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return buffer_.size() > kMaxHeaderBytes ? Result::tooLarge : Result::needMore;
    if (end > kMaxHeaderBytes) return Result::tooLarge;

    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || first[0].isEmpty() || !first[1].startsWith('/') ||
        !first[2].startsWith("HTTP/1.")) {
        return Result::bad;
    }
    request.method = first[0];
    request.target = first[1];
    request.version = first[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return Result::bad;
        request.headers.append(
            qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    if (!request.header("Transfer-Encoding").isEmpty()) return Result::bad;  // not needed here

    qint64 length = 0;
    const QByteArray lengthText = request.header("Content-Length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        if (!ok || length < 0) return Result::bad;
        if (length > maxBodyBytes_) return Result::tooLarge;
    }
    const qsizetype bodyStart = end + 4;
    if (buffer_.size() - bodyStart < length) return Result::needMore;
    request.body = buffer_.mid(bodyStart, length);
    buffer_.remove(0, bodyStart + length);
    out = std::move(request);
    return Result::request;
}

}  // namespace corva::devserver
