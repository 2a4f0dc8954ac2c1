#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

#include "storage/Store.h"

class QNetworkReply;

namespace corva {

class AppModel;

// Moves sessions from the local store to the server: once a minute the oldest unsynced rows,
// at most batchSize of them, go out as one document; only one upload is outstanding at a time.
class Syncer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDefaultIntervalMs = 60000;
    static constexpr int kBatchSize = 500;
    // And at most this many bytes of document, so that an upload stays under the body limit
    // of a server or of a reverse proxy in front of it (often 1 MiB) whatever the rows hold:
    // fewer rows when they are big, always at least one; the rest go in the next upload.
    static constexpr qsizetype kMaxUploadBytes = 512 * 1024;
    // The status alone decides; the rest of the answer is read and dropped, so that the
    // connection can carry the next upload, unless it runs past this many bytes or this long.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;
    static constexpr int kAnswerRestMs = 5000;

    Syncer(Store& store, AppModel& model, QObject* parent = nullptr);
    ~Syncer() override;

    // Starts the repeating timer and runs one tick at once.
    void start();
    // One round: refresh `pending`, then upload the oldest waiting rows unless an upload is
    // outstanding or the model is not configured.
    void tick();

    // Called after each sampler tick, every tickMs: an upload due before half of the next
    // interval has passed goes out now, with the tick's wake-up, instead of waking the agent
    // once more on its own; the interval then starts again from here.
    void afterTick(int tickMs);

    bool inFlight() const { return inFlight_; }
    int intervalMs() const { return intervalMs_; }
    // Benchmarks and tests shorten these; the agent keeps the defaults.
    void setIntervalMs(int ms);
    void setRequestTimeoutMs(int ms) { requestTimeoutMs_ = ms; }

    // The upload document for these rows, compact JSON.
    static QByteArray document(const QList<Store::Unsynced>& rows);
    // The document for the first of these rows that fit in `maxBytes` (at least one);
    // `taken` says how many went in.
    static QByteArray document(const QList<Store::Unsynced>& rows, qsizetype maxBytes,
                               qsizetype* taken);

  signals:
    // After each answer has been handled.
    void uploadFinished(bool ok);

  private:
    void handle(QNetworkReply* reply, const QList<Store::Unsynced>& sent);
    static void dropRest(QNetworkReply* reply);
    // The upload's request for the model's server and key as they are now; none for an
    // address that is no URL.
    const QNetworkRequest* ingestRequest();

    Store& store_;
    AppModel& model_;
    int intervalMs_ = kDefaultIntervalMs;
    int requestTimeoutMs_ = 0;  // 0: the endpoint's own
    QTimer* timer_ = nullptr;
    bool inFlight_ = false;
    QPointer<QNetworkReply> reply_;
    // The last request built, and what it was built from: the same every minute until the
    // server, the key or the time-out changes.
    std::optional<QNetworkRequest> request_;
    QString requestBase_, requestKey_;
    int requestTimeoutUsed_ = 0;
};

}  // namespace corva
