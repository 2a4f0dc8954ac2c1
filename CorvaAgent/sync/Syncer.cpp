#include "sync/Syncer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtDebug>

#include "account/Endpoint.h"
#include "account/Network.h"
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

void Syncer::setIntervalMs(int ms) {
    intervalMs_ = ms;
    if (timer_) timer_->setInterval(ms);
}

QByteArray Syncer::document(const QList<Store::Unsynced>& rows) {
    QJsonArray sessions;
    for (const Store::Unsynced& r : rows) {
        sessions.append(QJsonObject{
            {QStringLiteral("client_id"), r.id},
            {QStringLiteral("start"), r.start},
            {QStringLiteral("end"), r.end},
            {QStringLiteral("bundle_id"), r.bundleID},
            {QStringLiteral("app_name"), r.appName},
            {QStringLiteral("window_title"), r.windowTitle},
            {QStringLiteral("category"), r.category},
            {QStringLiteral("state"), r.state},
            {QStringLiteral("avg_cpu"), r.avgCPU},
            {QStringLiteral("max_cpu"), r.maxCPU},
            {QStringLiteral("idle_at_end"), r.idleAtEnd},
            {QStringLiteral("samples"), r.samples},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("sessions"), sessions}})
        .toJson(QJsonDocument::Compact);
}

void Syncer::tick() {
    model_.setPending(store_.pendingCount());
    if (inFlight_ || !model_.configured()) return;
    const QList<Store::Unsynced> rows = store_.fetchUnsynced(kBatchSize);
    if (rows.isEmpty()) return;
    const auto url = Endpoint::join(model_.base(), Endpoint::kIngest);
    if (!url) return;
    inFlight_ = true;
    const QByteArray body = document(rows);
    if (body.isEmpty()) {
        inFlight_ = false;
        return;
    }
    QNetworkRequest request = Endpoint::ingestRequest(*url, model_.apiKey());
    if (requestTimeoutMs_ > 0) request.setTransferTimeout(requestTimeoutMs_);
    QNetworkReply* reply = network().post(request, body);
    reply_ = reply;
    // The answer's body is never used; drop what arrives so it cannot pile up.
    connect(reply, &QNetworkReply::readyRead, reply,
            [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, rows] { handle(reply, rows); });
}

void Syncer::handle(QNetworkReply* reply, const QList<Store::Unsynced>& sent) {
    reply->deleteLater();
    reply_.clear();
    inFlight_ = false;
    const int status = Endpoint::httpStatus(reply);
    const bool transportError = reply->error() != QNetworkReply::NoError;
    // A 200 whose transfer broke off is not an acceptance either.
    const bool ok = status == 200 && !transportError;
    if (ok) {
        // Only rows still holding what was sent: a row updated meanwhile goes out again.
        store_.markSynced(sent);
        model_.setLastSync(QDateTime::currentDateTime());
        model_.setLastSyncOK(true);
        model_.setServerReachable(true);
        model_.setPending(store_.pendingCount());
        qInfo().noquote()
            << QStringLiteral("CorvaAgent sync: %1 sessões enviadas").arg(sent.size());
    } else {
        model_.setLastSyncOK(false);
        model_.setServerReachable(false);
        const QString reason = status > 0 && status != 200
                                   ? QStringLiteral("HTTP ") + QString::number(status)
                               : transportError ? reply->errorString()
                                                : QStringLiteral("HTTP ") + QString::number(status);
        qWarning().noquote() << QStringLiteral("CorvaAgent sync falhou: ") + reason;
    }
    emit uploadFinished(ok);
}

}  // namespace corva
