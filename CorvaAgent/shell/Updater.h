#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace corva {

// Looks for a newer agent in a small JSON feed
//   {"version": "1.2.3", "notes": "...", "download_url": "https://..."}
// and announces it; the person then opens the download page. Nothing downloaded is ever run.
class Updater : public QObject {
    Q_OBJECT
  public:
    struct Update {
        QString version;
        QString notes;
        QUrl downloadURL;  // https only
    };

    // `feedURL` defaults to the build's feed; `currentVersion` to the build's version.
    explicit Updater(QObject* parent = nullptr);
    Updater(const QString& feedURL, const QString& currentVersion, QObject* parent = nullptr);
    ~Updater() override;

    // Receives the version to announce, or no value when the announcement is over. Called on
    // the main thread.
    std::function<void(std::optional<QString>)> onUpdateAvailable;

    // Checks now and every 24 hours, but only when the agent runs from its installed location.
    void start();
    static bool runningFromInstall();
    // One check of the feed; announces a newer version, withdraws an announcement the feed no
    // longer supports. A failed check changes nothing.
    void check();
    // The announcement has been dealt with (the person saw it).
    void finish();

    const std::optional<Update>& pending() const { return pending_; }

    // Helpers, public for tests.
    // <0, 0, >0 like strcmp; missing components count as 0. No value when either is not a
    // dotted list of decimal numbers.
    static std::optional<int> compareVersions(const QString& a, const QString& b);
    // The update the feed offers when it is newer than `current`; no value otherwise or when
    // the document is malformed or its download address is not https.
    static std::optional<Update> parseFeed(const QByteArray& json, const QString& current);

  signals:
    void checkFinished(bool ok);

  private:
    void handleReply(QNetworkReply* reply);
    void announce(std::optional<Update> update);

    QUrl feedURL_;
    QString currentVersion_;
    QNetworkAccessManager* nam_ = nullptr;
    QPointer<QNetworkReply> inFlight_;
    QTimer* timer_ = nullptr;
    std::optional<Update> pending_;
};

}  // namespace corva
