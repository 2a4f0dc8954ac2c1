#include "shell/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "corva/BuildConfig.h"

namespace corva {

namespace {
constexpr int kCheckIntervalMs = 24 * 60 * 60 * 1000;
constexpr int kTimeoutMs = 30000;
constexpr qint64 kMaxFeedBytes = 64 * 1024;

std::optional<QList<qulonglong>> components(const QString& v) {
    const QStringList parts = v.trimmed().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 8) return std::nullopt;
    QList<qulonglong> out;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 9) return std::nullopt;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        out << p.toULongLong();
    }
    return out;
}
}  // namespace

Updater::Updater(QObject* parent)
    : Updater(QString::fromUtf8(build::kUpdateFeedURL), QString::fromUtf8(build::kVersion),
              parent) {}

Updater::Updater(const QString& feedURL, const QString& currentVersion, QObject* parent)
    : QObject(parent), feedURL_(feedURL), currentVersion_(currentVersion) {}

Updater::~Updater() = default;

bool Updater::runningFromInstall() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath()) ==
           QDir::cleanPath(QString::fromUtf8(build::kInstallBinDir));
}

void Updater::start() {
    if (!runningFromInstall() || timer_) return;
    timer_ = new QTimer(this);
    timer_->setInterval(kCheckIntervalMs);
    connect(timer_, &QTimer::timeout, this, &Updater::check);
    timer_->start();
    check();
}

void Updater::check() {
    if (inFlight_ || !feedURL_.isValid()) return;
    if (!nam_) nam_ = new QNetworkAccessManager(this);
    QNetworkRequest req(feedURL_);
    req.setTransferTimeout(kTimeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nam_->get(req);
    inFlight_ = reply;
    // A feed is a few hundred bytes; anything far larger is not one.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleReply(reply); });
}

void Updater::handleReply(QNetworkReply* reply) {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        emit checkFinished(false);
        return;
    }
    const QByteArray body = reply->read(kMaxFeedBytes + 1);
    if (body.size() > kMaxFeedBytes) {
        emit checkFinished(false);
        return;
    }
    // Only a well-formed document may withdraw an announcement; garbage changes nothing.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        emit checkFinished(false);
        return;
    }
    announce(parseFeed(body, currentVersion_));
    emit checkFinished(true);
}

void Updater::announce(std::optional<Update> update) {
    const bool had = pending_.has_value();
    const bool same = had && update && pending_->version == update->version &&
                      pending_->notes == update->notes &&
                      pending_->downloadURL == update->downloadURL;
    pending_ = std::move(update);
    if (same || (!had && !pending_)) return;
    if (onUpdateAvailable)
        onUpdateAvailable(pending_ ? std::optional<QString>(pending_->version) : std::nullopt);
}

void Updater::finish() {
    announce(std::nullopt);
}

std::optional<int> Updater::compareVersions(const QString& a, const QString& b) {
    const auto ca = components(a);
    const auto cb = components(b);
    if (!ca || !cb) return std::nullopt;
    const qsizetype n = std::max(ca->size(), cb->size());
    for (qsizetype i = 0; i < n; ++i) {
        const qulonglong x = i < ca->size() ? ca->at(i) : 0;
        const qulonglong y = i < cb->size() ? cb->at(i) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<Updater::Update> Updater::parseFeed(const QByteArray& json, const QString& current) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue version = o.value(QLatin1String("version"));
    const QJsonValue notes = o.value(QLatin1String("notes"));
    const QJsonValue url = o.value(QLatin1String("download_url"));
    if (!version.isString() || !url.isString()) return std::nullopt;
    if (!notes.isString() && !notes.isUndefined() && !notes.isNull()) return std::nullopt;

    const auto cmp = compareVersions(version.toString(), current);
    if (!cmp || *cmp <= 0) return std::nullopt;

    const QUrl download(url.toString(), QUrl::StrictMode);
    if (!download.isValid() || download.scheme() != QLatin1String("https") ||
        download.host().isEmpty())
        return std::nullopt;
    return Update{version.toString().trimmed(), notes.toString(), download};
}

}  // namespace corva
