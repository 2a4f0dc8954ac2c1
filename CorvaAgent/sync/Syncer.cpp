#include "sync/Syncer.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <limits>

#include "account/Endpoint.h"
#include "account/Network.h"
#include "account/Redirects.h"
#include "model/AppModel.h"

namespace corva {

Syncer::Syncer(Store& store, AppModel& model, QObject* parent)
    : QObject(parent), store_(store), model_(model) {}

Syncer::~Syncer() {
    // The answer to an outstanding upload is dropped: nothing touches the store any more.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void Syncer::start() {
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(intervalMs_);
        connect(timer_, &QTimer::timeout, this, &Syncer::tick);
    }
    timer_->start();
    tick();
}

void Syncer::afterTick(int tickMs) {
    if (!timer_ || !timer_->isActive()) return;
    const int left = timer_->remainingTime();
    if (left < 0 || left > tickMs / 2) return;
    timer_->start();
    tick();
}

void Syncer::setIntervalMs(int ms) {
    intervalMs_ = ms;
    if (timer_) timer_->setInterval(ms);
}

namespace {

// JSON string per RFC 8259: quotes, backslashes and control characters escaped, UTF-8 otherwise.
void appendString(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const qsizetype n = utf8.size();
    out.append('"');
    qsizetype run = 0;  // start of the bytes that need no escaping
    for (qsizetype i = 0; i < n; ++i) {
        const auto u = static_cast<unsigned char>(p[i]);
        if (u >= 0x20 && u != '"' && u != '\\') continue;
        out.append(p + run, i - run);
        run = i + 1;
        switch (u) {
            case '"':
                out.append("\\\"", 2);
                break;
            case '\\':
                out.append("\\\\", 2);
                break;
            case '\b':
                out.append("\\b", 2);
                break;
            case '\f':
                out.append("\\f", 2);
                break;
            case '\n':
                out.append("\\n", 2);
                break;
            case '\r':
                out.append("\\r", 2);
                break;
            case '\t':
                out.append("\\t", 2);
                break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xF]};
                out.append(esc, 6);
            }
        }
    }
    out.append(p + run, n - run);
    out.append('"');
}

// Shortest text that reads back as the same double; JSON has no NaN or infinity.
void appendNumber(QByteArray& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void appendRow(QByteArray& out, const Store::Unsynced& r) {
    out.append("{\"client_id\":").append(QByteArray::number(r.id));
    out.append(",\"start\":");
    appendNumber(out, r.start);
    out.append(",\"end\":");
    appendNumber(out, r.end);
    out.append(",\"bundle_id\":");
    appendString(out, r.bundleID);
    out.append(",\"app_name\":");
    appendString(out, r.appName);
    out.append(",\"window_title\":");
    appendString(out, r.windowTitle);
    out.append(",\"category\":");
    appendString(out, r.category);
    out.append(",\"state\":");
    appendString(out, r.state);
    out.append(",\"avg_cpu\":");
    appendNumber(out, r.avgCPU);
    out.append(",\"max_cpu\":");
    appendNumber(out, r.maxCPU);
    out.append(",\"idle_at_end\":");
    appendNumber(out, r.idleAtEnd);
    out.append(",\"samples\":").append(QByteArray::number(r.samples));
    out.append('}');
}

}  // namespace

QByteArray Syncer::document(const QList<Store::Unsynced>& rows) {
    qsizetype taken = 0;
    return document(rows, std::numeric_limits<qsizetype>::max(), &taken);
}

// Written by hand: the generic JSON classes take milliseconds for a 500-row batch.
QByteArray Syncer::document(const QList<Store::Unsynced>& rows, qsizetype maxBytes,
                            qsizetype* taken) {
    static constexpr char kHead[] = "{\"sessions\":[";
    static constexpr qsizetype kTail = 2;  // "]}"
    QByteArray out;
    out.reserve(std::min<qsizetype>(64 + rows.size() * 320, maxBytes));
    out.append(kHead);
    qsizetype n = 0;
    for (; n < rows.size(); ++n) {
        const qsizetype before = out.size();
        if (n > 0) out.append(',');
        appendRow(out, rows[n]);
        if (n > 0 && out.size() + kTail > maxBytes) {
            out.truncate(before);
            break;
        }
    }
    out.append("]}");
    *taken = n;
    return out;
}

void Syncer::tick() {
    model_.setPending(store_.pendingKnown());
    if (!model_.configured()) {
        // Signed out: the kept request holds the key, which goes as the model's copy went.
        request_.reset();
        requestKey_.clear();
        return;
    }
    if (inFlight_) return;
    QList<Store::Unsynced> rows = store_.fetchUnsynced(kBatchSize);
    if (rows.isEmpty()) return;
    const QNetworkRequest* request = ingestRequest();
    if (!request) return;
    inFlight_ = true;
    qsizetype taken = 0;
    const QByteArray body = document(rows, kMaxUploadBytes, &taken);
    rows.resize(taken);  // only these are sent, and marked when accepted
    if (body.isEmpty()) {
        inFlight_ = false;
        return;
    }
    QNetworkReply* reply = network().post(*request, body);
    Endpoint::guardRedirects(reply);
    reply_ = reply;
    // The answer's status decides as soon as its headers are in; its body is never used, so
    // little of it is let in before the reply is dropped.
    reply->setReadBufferSize(kMaxAnswerBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, rows] {
        const int status = Endpoint::httpStatus(reply);
        // A redirect is left to Qt, which follows it or ends the reply with an error.
        const bool redirect =
            status >= 300 && status < 400 && reply->hasRawHeader(QByteArrayLiteral("Location"));
        if (status > 0 && !redirect) handle(reply, rows);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, rows] { handle(reply, rows); });
}

const QNetworkRequest* Syncer::ingestRequest() {
    // Parsing the address and setting the headers cost as much as the rest of starting an
    // upload, and they come out the same every minute.
    const QString base = model_.base();
    const QString key = model_.apiKey();
    if (request_ && base == requestBase_ && key == requestKey_ &&
        requestTimeoutMs_ == requestTimeoutUsed_)
        return &*request_;
    request_.reset();
    const auto url = Endpoint::join(base, Endpoint::kIngest);
    if (!url) return nullptr;
    QNetworkRequest request = Endpoint::ingestRequest(*url, key);
    if (requestTimeoutMs_ > 0) request.setTransferTimeout(requestTimeoutMs_);
    request_ = request;
    requestBase_ = base;
    requestKey_ = key;
    requestTimeoutUsed_ = requestTimeoutMs_;
    return &*request_;
}

// The answer is decided and the slot is free; what is still to come of it is read and dropped.
// Cutting it off at once would close the connection whenever the body comes after the headers,
// and every upload would then connect (and over TLS shake hands) anew. A long, endless or
// stalled body is cut off after a bound, the connection with it.
void Syncer::dropRest(QNetworkReply* reply) {
    const auto cut = [reply] {
        // Queued: Qt may still be inside one of the reply's own signals.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    };
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::readyRead, reply,
            [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::downloadProgress, reply, [cut](qint64 received, qint64) {
        if (received > kMaxAnswerBytes) cut();
    });
    QTimer::singleShot(kAnswerRestMs, reply, cut);
    reply->skip(reply->bytesAvailable());  // what came with the headers
}

void Syncer::handle(QNetworkReply* reply, const QList<Store::Unsynced>& sent) {
    // Once per reply: at its headers, or at its end when it had none.
    reply->disconnect(this);
    reply_.clear();
    inFlight_ = false;
    const int status = Endpoint::httpStatus(reply);
    const bool transportError = reply->error() != QNetworkReply::NoError;
    const bool ok = status == 200;
    if (reply->isFinished()) {
        reply->deleteLater();
    } else {
        dropRest(reply);
    }
    // Only rows still holding what was sent are marked: a row updated meanwhile goes out again.
    if (ok && !store_.markSynced(sent)) {
        // The server has them but the database could not say so (locked by another process,
        // say): the same rows go out again next round, and the server keeps each once.
        model_.setLastSyncOK(false);
        model_.setServerReachable(true);
        qWarning().noquote() << QStringLiteral(
                                    "CorvaAgent sync falhou: %1 sessões aceitas pelo servidor "
                                    "não puderam ser marcadas no banco de dados")
                                    .arg(sent.size());
        emit uploadFinished(false);
        return;
    }
    if (ok) {
        model_.setLastSync(QDateTime::currentDateTimeUtc());
        model_.setLastSyncOK(true);
        model_.setServerReachable(true);
        model_.setPending(store_.pendingKnown());
        qInfo().noquote()
            << QStringLiteral("CorvaAgent sync: %1 sessões enviadas").arg(sent.size());
    } else {
        model_.setLastSyncOK(false);
        model_.setServerReachable(false);
        const QString reason = status > 0 || !transportError
                                   ? QStringLiteral("HTTP ") + QString::number(status)
                                   : reply->errorString();
        qWarning().noquote() << QStringLiteral("CorvaAgent sync falhou: ") + reason;
    }
    emit uploadFinished(ok);
}

}  // namespace corva
