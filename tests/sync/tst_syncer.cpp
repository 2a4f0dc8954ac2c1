// The uploader against the development server.
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "DevServerProcess.h"
#include "LogCapture.h"
#include "WriteLockHolder.h"
#include "account/Network.h"
#include "model/AppModel.h"
#include "storage/Store.h"
#include "sync/Syncer.h"

using namespace corva;
using corva::test::DevServerProcess;
using corva::test::LogCapture;

namespace {

const QStringList kMembers{"app_name",  "avg_cpu", "bundle_id",   "category",
                           "client_id", "end",     "idle_at_end", "max_cpu",
                           "samples",   "start",   "state",       "window_title"};

SessionRow makeRow(int i, const QString& title = QStringLiteral("Report.docx")) {
    SessionRow r;
    r.startTS = 1'700'000'000.25 + i * 10;
    r.endTS = r.startTS + 3.5;
    r.bundleID = QStringLiteral("org.example.editor");
    r.appName = QStringLiteral("Editor");
    r.windowTitle = title;
    r.category = AppCategory::work;
    r.state = ActivityState::working;
    r.sumCPU = 12.5 * 2;
    r.maxCPU = 20 + i % 7;
    r.samples = 2;
    r.idleAtEnd = 1.5;
    return r;
}

// The server's copy of a session in the agent's terms, for comparison.
QJsonObject local(const Store::Unsynced& u) {
    return QJsonDocument::fromJson(Syncer::document({u})).object()["sessions"][0].toObject();
}

QJsonObject withoutMachine(QJsonObject o) {
    o.remove("machine_uid");
    return o;
}

}  // namespace

class TestSyncer : public QObject {
    Q_OBJECT
  private slots:
    void documentReadsBackAsTheRows_data();
    void documentReadsBackAsTheRows();
    void initTestCase();
    void init();
    void cleanup();

    void uploadsRowsInOrderWithTheTwelveMembers();
    void backlogGoesOutOldestFirstInBatches();
    void bigRowsGoOutInBatchesUnderTheByteBound();
    void bodyOverTheServersLimitIsLoggedWithItsStatus();
    void statusOtherThan200IsAFailure_data();
    void statusOtherThan200IsAFailure();
    void transportFailures_data();
    void transportFailures();
    void uploadsWhetherTheServerKeepsTheConnectionOrNot_data();
    void uploadsWhetherTheServerKeepsTheConnectionOrNot();
    void longAnswerIsDecidedByItsStatus_data();
    void longAnswerIsDecidedByItsStatus();
    void tickWhileInFlightOnlyRefreshesPending();
    void nothingIsSentWithoutConfiguration_data();
    void nothingIsSentWithoutConfiguration();
    void baseAddressIsNormalised_data();
    void baseAddressIsNormalised();
    void eachUploadGoesToTheServerAndKeyOfTheModelNow();
    void hostileTitlesArriveUnchanged_data();
    void hostileTitlesArriveUnchanged();
    void rowUpdatedDuringUploadGoesOutAgain();
    void lockedDatabaseAtMarkingIsAFailedRound();
    void serverMatchesAgentAfterALongOutage();
    void destroyedWhileInFlightDropsTheAnswer();
    void startTicksAtOnceAndThenOnTheTimer();
    void uploadDueSoonGoesWithTheSamplerTick();

  private:
    void addRows(int n);
    bool tickAndWait(Syncer& syncer);
    // What the server stored for this test's machine, by client_id.
    QJsonArray mySessions() {
        QJsonArray mine;
        for (const QJsonValue& s : server_.sessions()) {
            if (s["machine_uid"].toString() == QStringLiteral("MACHINE-%1").arg(machines_)) {
                mine.append(s);
            }
        }
        return mine;
    }

    DevServerProcess server_;
    QString apiKey_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<Syncer> syncer_;
    std::unique_ptr<LogCapture> log_;
    int machines_ = 0;
};

void TestSyncer::documentReadsBackAsTheRows_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("number");
    QString controls;
    for (int c = 0; c < 0x20; ++c) controls.append(QChar(c));
    QTest::newRow("every control character") << controls + QChar(0x7F) << 0.1;
    QTest::newRow("quotes and backslashes") << QStringLiteral("\\\"\\\\u0000\"/") << 1e300;
    QTest::newRow("non-Latin and emoji")
        << QString::fromUtf8("Ação 日本語 🙂 \u2028\u2029") << -0.0;
    QTest::newRow("fine fraction") << QStringLiteral("x") << 1'700'000'000.123456;
    QTest::newRow("tiny") << QString() << 5e-324;
}

void TestSyncer::documentReadsBackAsTheRows() {
    QFETCH(QString, title);
    QFETCH(double, number);
    Store::Unsynced a;
    a.id = 9'007'199'254'740'000;
    a.start = number;
    a.end = number * 2;
    a.bundleID = title;
    a.appName = title + "2";
    a.windowTitle = title;
    a.category = QStringLiteral("work");
    a.state = QStringLiteral("idle");
    a.avgCPU = number;
    a.maxCPU = 400;
    a.idleAtEnd = 3.25;
    a.samples = 200;
    Store::Unsynced b = a;
    b.id = 2;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Syncer::document({a, b}), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray sessions = doc.object()["sessions"].toArray();
    QCOMPARE(sessions.size(), 2);
    const QJsonObject s = sessions[0].toObject();
    QCOMPARE(s.keys(), kMembers);
    QCOMPARE(s["client_id"].toInteger(), a.id);
    QCOMPARE(s["start"].toDouble(), a.start);
    QCOMPARE(s["end"].toDouble(), a.end);
    QCOMPARE(s["bundle_id"].toString(), title);
    QCOMPARE(s["app_name"].toString(), title + "2");
    QCOMPARE(s["window_title"].toString(), title);
    QCOMPARE(s["state"].toString(), QStringLiteral("idle"));
    QCOMPARE(s["avg_cpu"].toDouble(), number);
    QCOMPARE(s["max_cpu"].toDouble(), 400.0);
    QCOMPARE(s["idle_at_end"].toDouble(), 3.25);
    QCOMPARE(s["samples"].toInteger(), qint64(200));
    QCOMPARE(sessions[1]["client_id"].toInteger(), qint64(2));
}

void TestSyncer::initTestCase() {
    QVERIFY(server_.start());
}

void TestSyncer::init() {
    QVERIFY(server_.control({}));
    QVERIFY(server_.control({{"reset_requests", true}}));
    // A machine of its own per test, so the server's sessions belong to this test only.
    apiKey_ = server_.enroll(QStringLiteral("MACHINE-%1").arg(++machines_));
    QVERIFY(!apiKey_.isEmpty());
    dir_ = std::make_unique<QTemporaryDir>();
    store_ = std::make_unique<Store>(dir_->path());
    model_ = std::make_unique<AppModel>(dir_->path());
    model_->setServerURL(server_.url());
    model_->setApiKey(apiKey_);
    syncer_ = std::make_unique<Syncer>(*store_, *model_);
    log_ = std::make_unique<LogCapture>();
}

void TestSyncer::cleanup() {
    syncer_.reset();
    log_.reset();
    for (const QString& line : LogCapture::lines()) QVERIFY(!line.contains(apiKey_));
    QVERIFY(!server_.output().contains(apiKey_.toUtf8()));
    model_.reset();
    store_.reset();
}

void TestSyncer::addRows(int n) {
    for (int i = 0; i < n; ++i) QVERIFY(store_->openSession(makeRow(i)) > 0);
}

bool TestSyncer::tickAndWait(Syncer& syncer) {
    QSignalSpy done(&syncer, &Syncer::uploadFinished);
    syncer.tick();
    if (!syncer.inFlight()) return false;
    return done.wait(10000) && !syncer.inFlight() && done.first().first().toBool();
}

QJsonArray sentSessions(const QJsonValue& request) {
    return QJsonDocument::fromJson(request["body"].toString().toUtf8())
        .object()["sessions"]
        .toArray();
}

void TestSyncer::uploadsRowsInOrderWithTheTwelveMembers() {
    addRows(3);
    const QList<Store::Unsynced> rows = store_->fetchUnsynced(10);
    QVERIFY(tickAndWait(*syncer_));

    const QJsonArray requests = server_.requests("/v1/ingest");
    QCOMPARE(requests.size(), 1);
    const QString body = requests[0]["body"].toString();
    QVERIFY(!body.contains('\n'));  // compact
    const QJsonObject doc = QJsonDocument::fromJson(body.toUtf8()).object();
    QCOMPARE(doc.keys(), QStringList{"sessions"});
    const QJsonArray sessions = doc["sessions"].toArray();
    QCOMPARE(sessions.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject s = sessions[i].toObject();
        QCOMPARE(s.keys(), kMembers);
        QCOMPARE(s["client_id"].toInteger(), rows[i].id);
        QCOMPARE(s["start"].toDouble(), rows[i].start);
        QCOMPARE(s["window_title"].toString(), rows[i].windowTitle);
        QCOMPARE(s["category"].toString(), QStringLiteral("work"));
        QCOMPARE(s["state"].toString(), QStringLiteral("working"));
        QCOMPARE(s["avg_cpu"].toDouble(), 12.5);
        QCOMPARE(s["samples"].toInteger(), qint64(2));
    }
    QVERIFY(sessions[0]["client_id"].toInteger() < sessions[1]["client_id"].toInteger());
    QVERIFY(sessions[1]["client_id"].toInteger() < sessions[2]["client_id"].toInteger());

    QStringList headers;
    const QJsonObject h = requests[0]["headers"].toObject();
    QCOMPARE(requests[0]["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(h["content-type"].toString(), QStringLiteral("application/json"));
    QCOMPARE(h["authorization"].toString(), "Bearer " + apiKey_);
    QCOMPARE(h["x-agent-version"].toString(), AppModel::versaoAgente());
    QCOMPARE(h["x-agent-platform"].toString(), QStringLiteral("linux"));
    QVERIFY(!h.contains("x-auth-token"));

    QCOMPARE(model_->pending(), 0);
    QCOMPARE(store_->pendingCount(), 0);
    QVERIFY(model_->lastSyncOK());
    QVERIFY(model_->serverReachable());
    QVERIFY(model_->lastSync().has_value());
    QCOMPARE(LogCapture::lines(),
             QStringList{QString::fromUtf8("CorvaAgent sync: 3 sessões enviadas")});
    QCOMPARE(mySessions().size(), 3);
}

void TestSyncer::backlogGoesOutOldestFirstInBatches() {
    addRows(1200);
    const QList<Store::Unsynced> all = store_->fetchUnsynced(2000);
    QCOMPARE(all.size(), 1200);
    const int expected[] = {500, 500, 200};
    qsizetype offset = 0;
    for (int tick = 0; tick < 3; ++tick) {
        QVERIFY(tickAndWait(*syncer_));
        const QJsonArray sent = sentSessions(server_.requests("/v1/ingest").last());
        QCOMPARE(sent.size(), expected[tick]);
        QCOMPARE(sent.first()["client_id"].toInteger(), all[offset].id);
        QCOMPARE(sent.last()["client_id"].toInteger(), all[offset + expected[tick] - 1].id);
        offset += expected[tick];
        QCOMPARE(model_->pending(), 1200 - int(offset));
    }
    syncer_->tick();  // nothing left
    QVERIFY(!syncer_->inFlight());
    QCOMPARE(server_.requests("/v1/ingest").size(), 3);
    QCOMPARE(mySessions().size(), 1200);
    QCOMPARE(
        LogCapture::matching(QString::fromUtf8("CorvaAgent sync: 500 sessões enviadas")).size(), 2);
}

// Rows with big titles (as a database written before titles were bounded holds them) behind a
// proxy that refuses bodies over 1 MiB: each upload stays under the byte bound, the oldest rows
// first, and everything arrives; a row over the bound on its own still goes, alone.
void TestSyncer::bigRowsGoOutInBatchesUnderTheByteBound() {
    DevServerProcess server;
    QVERIFY(server.start({"--max-body", QString::number(1024 * 1024)}));
    const QString key = server.enroll(QStringLiteral("MACHINE-BIG"));
    QVERIFY(!key.isEmpty());
    model_->setServerURL(server.url());
    model_->setApiKey(key);
    Syncer syncer(*store_, *model_);
    // Control characters take six bytes each in the document.
    const QString controls = QString(16000, QChar(0x01));  // about 96 KB a row
    QList<QString> titles;
    for (int i = 0; i < 12; ++i) titles << QString::number(i) + controls;
    titles << QStringLiteral("ordinary") << QString(65536, QChar(0x02)) << QStringLiteral("x")
           << QString(100000, QChar(0x03))  // about 600 KB: over the bound alone
           << QString::fromUtf8("Relatório 🙂");
    for (int i = 0; i < titles.size(); ++i) QVERIFY(store_->openSession(makeRow(i, titles[i])) > 0);
    const QList<Store::Unsynced> all = store_->fetchUnsynced(100);

    int ticks = 0;
    while (store_->pendingCount() > 0 && ticks < 20) {
        QVERIFY2(tickAndWait(syncer), qPrintable(LogCapture::lines().join(u'|')));
        ++ticks;
    }
    QCOMPARE(store_->pendingCount(), 0);
    const QJsonArray requests = server.requests(QStringLiteral("/v1/ingest"));
    QCOMPARE(requests.size(), ticks);
    QList<qint64> sentIds;
    for (const QJsonValue& r : requests) {
        const QByteArray body = r["body"].toString().toUtf8();
        const QJsonArray sent = sentSessions(r);
        QVERIFY(!sent.isEmpty());
        QVERIFY2(body.size() <= Syncer::kMaxUploadBytes || sent.size() == 1,
                 qPrintable(QString::number(body.size())));
        for (const QJsonValue& s : sent) sentIds << s["client_id"].toInteger();
    }
    QList<qint64> ids;
    for (const Store::Unsynced& u : all) ids << u.id;
    QCOMPARE(sentIds, ids);  // each once, oldest first
    const QHash<qint64, QJsonObject> stored = server.sessionsByClientId();
    for (const Store::Unsynced& u : all)
        QCOMPARE(stored[u.id]["window_title"].toString(), u.windowTitle);
    QVERIFY(ticks < titles.size());  // small rows still share an upload
}

// A proxy answers 413 as soon as it reads the announced length, while the body is still being
// sent, and reads the rest to drop it: the line names the status, not Qt's text for it.
void TestSyncer::bodyOverTheServersLimitIsLoggedWithItsStatus() {
    DevServerProcess server;
    QVERIFY(server.start({"--max-body", QString::number(64 * 1024)}));
    const QString key = server.enroll(QStringLiteral("MACHINE-LIMIT"));
    QVERIFY(!key.isEmpty());
    model_->setServerURL(server.url());
    model_->setApiKey(key);
    Syncer syncer(*store_, *model_);
    QVERIFY(store_->openSession(makeRow(0, QString(100000, QChar(0x01)))) > 0);  // about 600 KB
    QVERIFY(!tickAndWait(syncer));
    QCOMPARE(LogCapture::lines(), QStringList{"CorvaAgent sync falhou: HTTP 413"});
    QCOMPARE(store_->pendingCount(), 1);
    QVERIFY(!model_->serverReachable());
}

void TestSyncer::statusOtherThan200IsAFailure_data() {
    QTest::addColumn<int>("status");
    // Qt turns every 4xx and 5xx (and some others) into an error of its own, with a text that
    // does not name the status; the log line names it all the same.
    for (int status : {201, 204, 304, 400, 401, 403, 404, 405, 407, 409,
                       410, 413, 418, 429, 500, 501, 502, 503, 504, 599})
        QTest::newRow(qPrintable(QString::number(status))) << status;
}

void TestSyncer::statusOtherThan200IsAFailure() {
    QFETCH(int, status);
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"status", status}}));
    addRows(3);
    const QDateTime earlier = QDateTime::currentDateTime().addDays(-1);
    model_->setLastSync(earlier);
    model_->setLastSyncOK(true);
    model_->setServerReachable(true);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().first().toBool(), false);
    QVERIFY(!syncer_->inFlight());
    QCOMPARE(LogCapture::lines(),
             QStringList{"CorvaAgent sync falhou: HTTP " + QString::number(status)});
    QCOMPARE(store_->pendingCount(), 3);
    QCOMPARE(model_->pending(), 3);
    QVERIFY(!model_->lastSyncOK());
    QVERIFY(!model_->serverReachable());
    QCOMPARE(model_->lastSync(), std::optional(earlier));
}

void TestSyncer::transportFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("refused") << "refused";
    QTest::newRow("hung server") << "hang";
    QTest::newRow("dropped connection") << "close";
}

void TestSyncer::transportFailures() {
    QFETCH(QString, kind);
    if (kind == "refused") {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        model_->setServerURL(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
    } else {
        QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {kind, true}}));
    }
    syncer_->setRequestTimeoutMs(1000);
    addRows(2);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(syncer_->inFlight());
    QVERIFY(done.wait(10000));
    QVERIFY(!syncer_->inFlight());
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(LogCapture::lines().size(), 1);
    const QString line = LogCapture::lines().first();
    QVERIFY2(line.startsWith("CorvaAgent sync falhou: ") && line.size() > 24, qPrintable(line));
    QVERIFY2(!line.contains("HTTP "), qPrintable(line));
    QCOMPARE(store_->pendingCount(), 2);
    QVERIFY(!model_->serverReachable());
    QVERIFY(!model_->lastSync());
}

void TestSyncer::uploadsWhetherTheServerKeepsTheConnectionOrNot_data() {
    QTest::addColumn<QStringList>("serverArgs");
    QTest::addColumn<int>("connections");
    QTest::newRow("kept between uploads") << QStringList{} << 1;
    // As many servers and load balancers do with a connection idle for less than the interval.
    QTest::newRow("closed when idle") << QStringList{"--idle-close", "0.2"} << 3;
    // The status decides at the headers; the connection is still kept for the next upload.
    QTest::newRow("body after the headers")
        << QStringList{"--fault", R"(/v1/ingest={"split_ms": 150})"} << 1;
}

void TestSyncer::uploadsWhetherTheServerKeepsTheConnectionOrNot() {
    QFETCH(QStringList, serverArgs);
    QFETCH(int, connections);
    DevServerProcess server;
    QVERIFY(server.start(serverArgs));
    const QString key = server.enroll(QStringLiteral("MACHINE-KEEPALIVE"));
    QVERIFY(!key.isEmpty());
    model_->setServerURL(server.url());
    model_->setApiKey(key);
    Syncer syncer(*store_, *model_);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(store_->openSession(makeRow(round)) > 0);
        QVERIFY(tickAndWait(syncer));
        QTest::qWait(600);  // well past the server's idle time
    }
    const QJsonArray requests = server.requests(QStringLiteral("/v1/ingest"));
    QCOMPARE(requests.size(), 3);
    QSet<qint64> seen;
    for (const QJsonValue& r : requests) seen.insert(r["connection"].toInteger());
    QCOMPARE(seen.size(), connections);
    QCOMPARE(store_->pendingCount(), 0);
    QVERIFY(model_->lastSyncOK());
    QVERIFY(!server.output().contains(key.toUtf8()));
}

void TestSyncer::longAnswerIsDecidedByItsStatus_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("accepted");
    const QString longBody = QString(100 * 1024, u'x');
    QTest::newRow("200, endless chunked body") << QJsonObject{{"stream", true}} << true;
    QTest::newRow("200, 100 KiB body") << QJsonObject{{"body", longBody}} << true;
    QTest::newRow("200, then silence") << QJsonObject{{"stall", true}} << true;
    QTest::newRow("500, endless chunked body")
        << QJsonObject{{"stream", true}, {"status", 500}} << false;
    QTest::newRow("500, 100 KiB body") << QJsonObject{{"status", 500}, {"body", longBody}} << false;
}

// The answer's status decides as soon as its headers are in: a server that accepts with a long,
// endless or stalled answer has accepted, and the rest of its answer is dropped, so it never
// holds the one upload slot, and it is cut off after a bound.
void TestSyncer::longAnswerIsDecidedByItsStatus() {
    QFETCH(QJsonObject, fault);
    QFETCH(bool, accepted);
    fault.insert("endpoint", "/v1/ingest");
    fault.insert("times", 1);
    QVERIFY(server_.control(fault));
    addRows(3);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(syncer_->inFlight());
    QVERIFY(done.wait(10000));
    QVERIFY(!syncer_->inFlight());
    QCOMPARE(done.first().first().toBool(), accepted);
    QCOMPARE(LogCapture::lines(), QStringList{accepted ? "CorvaAgent sync: 3 sessões enviadas"
                                                       : "CorvaAgent sync falhou: HTTP 500"});
    QCOMPARE(store_->pendingCount(), accepted ? 0 : 3);
    QCOMPARE(model_->lastSync().has_value(), accepted);
    QCOMPARE(model_->serverReachable(), accepted);
    // The slot is free again; the rows the server already holds are not doubled.
    addRows(2);
    QVERIFY(tickAndWait(*syncer_));
    QCOMPARE(store_->pendingCount(), 0);
    QCOMPARE(mySessions().size(), 5);
    QCOMPARE(server_.requests("/v1/ingest").size(), 2);
    // Nor does the rest of the first answer linger: it is cut off within its bound.
    QTRY_VERIFY_WITH_TIMEOUT(network().findChildren<QNetworkReply*>().isEmpty(),
                             Syncer::kAnswerRestMs + 5000);
}

void TestSyncer::tickWhileInFlightOnlyRefreshesPending() {
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"delay_ms", 400}}));
    addRows(2);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(syncer_->inFlight());
    addRows(3);
    syncer_->tick();
    QCOMPARE(model_->pending(), 5);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(server_.requests("/v1/ingest").size(), 1);
    QCOMPARE(model_->pending(), 3);
}

void TestSyncer::nothingIsSentWithoutConfiguration_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::newRow("empty key") << "server"
                               << "";
    QTest::newRow("empty address") << ""
                                   << "k";
    QTest::newRow("address does not parse") << "no address"
                                            << "k";
}

void TestSyncer::nothingIsSentWithoutConfiguration() {
    QFETCH(QString, url);
    QFETCH(QString, key);
    model_->setServerURL(url == "server" ? server_.url() : url);
    model_->setApiKey(key);
    addRows(4);
    syncer_->tick();
    QVERIFY(!syncer_->inFlight());
    QCOMPARE(model_->pending(), 4);
    QTest::qWait(100);
    QVERIFY(server_.requests("/v1/ingest").isEmpty());
    QVERIFY(LogCapture::lines().isEmpty());
    QVERIFY(!model_->lastSyncOK());
}

void TestSyncer::baseAddressIsNormalised_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ok");
    QTest::newRow("bare") << ""
                          << "/v1/ingest" << true;
    QTest::newRow("slash and spaces") << "/ \t"
                                      << "/v1/ingest" << true;
    // The address keeps both slashes, but Qt's HTTP client drops the redundant one on the wire.
    QTest::newRow("two slashes") << "//"
                                 << "/v1/ingest" << true;
}

void TestSyncer::baseAddressIsNormalised() {
    QFETCH(QString, suffix);
    QFETCH(QString, target);
    QFETCH(bool, ok);
    model_->setServerURL(" " + server_.url() + suffix);
    addRows(1);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(done.wait(10000));
    QVERIFY2(done.first().first().toBool() == ok, qPrintable(LogCapture::lines().join(u'|')));
    QCOMPARE(server_.requests(target).size(), 1);
}

// The request is kept from one upload to the next: a new address or key must still reach it.
void TestSyncer::eachUploadGoesToTheServerAndKeyOfTheModelNow() {
    DevServerProcess other;
    QVERIFY(other.start());
    const QString otherKey = other.enroll(QStringLiteral("MACHINE-MOVED"));
    const QString newKey = server_.enroll(QStringLiteral("MACHINE-NEW-KEY-%1").arg(machines_));
    QVERIFY(!otherKey.isEmpty() && !newKey.isEmpty());
    const auto authorization = [](DevServerProcess& server) {
        const QJsonArray requests = server.requests("/v1/ingest");
        return requests.last().toObject()["headers"].toObject()["authorization"].toString();
    };
    addRows(1);
    QVERIFY(tickAndWait(*syncer_));
    // Only the key changes.
    model_->setApiKey(newKey);
    addRows(1);
    QVERIFY(tickAndWait(*syncer_));
    QCOMPARE(server_.requests("/v1/ingest").size(), 2);
    QCOMPARE(authorization(server_), "Bearer " + newKey);
    // Only the server changes: it refuses a key it never issued.
    model_->setServerURL(other.url());
    addRows(1);
    QVERIFY(!tickAndWait(*syncer_));
    QCOMPARE(other.requests("/v1/ingest").size(), 1);
    QCOMPARE(authorization(other), "Bearer " + newKey);
    model_->setApiKey(otherKey);
    QVERIFY(tickAndWait(*syncer_));
    QCOMPARE(authorization(other), "Bearer " + otherKey);
    QCOMPARE(server_.requests("/v1/ingest").size(), 2);
    QCOMPARE(store_->pendingCount(), 0);
    // Only the time-out changes: a shorter one set after an upload holds for the next one
    // (the default is 30 s). Waited for here, since tickAndWait reads its own time-out as a
    // failed upload too.
    QVERIFY(other.control({{"endpoint", "/v1/ingest"}, {"hang", true}}));
    syncer_->setRequestTimeoutMs(1000);
    addRows(1);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(store_->pendingCount(), 1);
}

void TestSyncer::hostileTitlesArriveUnchanged_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("quotes") << QStringLiteral("He said \"hi\" and 'bye'");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Users\\ana\\x.txt \\\" \\u0041");
    QTest::newRow("control characters") << QStringLiteral("a\x01b\tc\nd\re\x1F");
    QTest::newRow("non-Latin") << QString::fromUtf8(
        "Relatório — 日本語 — عربي — Ελληνικά 🙂");
    QTest::newRow("format directives") << QStringLiteral("100% %s %n %@");
    QTest::newRow("json lookalike") << QStringLiteral("\"},{\"client_id\":1,\"x\":\"");
    QTest::newRow("empty") << QString();
}

void TestSyncer::hostileTitlesArriveUnchanged() {
    QFETCH(QString, title);
    QVERIFY(store_->openSession(makeRow(0, title)) > 0);
    QVERIFY(tickAndWait(*syncer_));
    const QJsonArray mine = mySessions();
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine.at(0)["window_title"].toString(), title);
}

void TestSyncer::rowUpdatedDuringUploadGoesOutAgain() {
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"delay_ms", 300}, {"times", 1}}));
    SessionRow row = makeRow(0);
    const qint64 id = store_->openSession(row);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(syncer_->inFlight());
    // The session's last update lands while its upload is on the way, then it closes.
    row.endTS += 3;
    row.samples = 3;
    row.sumCPU = 60;
    store_->updateSession(id, row);
    QVERIFY(done.wait(10000));
    QVERIFY(done.first().first().toBool());
    QCOMPARE(store_->pendingCount(), 1);
    QCOMPARE(model_->pending(), 1);
    QVERIFY(tickAndWait(*syncer_));
    QCOMPARE(store_->pendingCount(), 0);
    bool found = false;
    for (const QJsonValue& s : mySessions()) {
        found = true;
        QCOMPARE(s["samples"].toInteger(), qint64(3));
        QCOMPARE(s["end"].toDouble(), row.endTS);
        QCOMPARE(s["avg_cpu"].toDouble(), 20.0);
    }
    QVERIFY(found);
}

// The server took the batch but the database is locked by another process when the rows are
// to be marked: the round is a failure (nothing marked, nothing said to be sent), the event loop
// goes on meanwhile, and the next round sends the same rows again, which the server keeps once.
void TestSyncer::lockedDatabaseAtMarkingIsAFailedRound() {
    addRows(5);
    const QList<Store::Unsynced> rows = store_->fetchUnsynced(10);
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"delay_ms", 200}, {"times", 1}}));
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->tick();
    QVERIFY(syncer_->inFlight());
    bool ranWhileLocked = false;
    {
        corva::test::WriteLockHolder holder(store_->path());
        QVERIFY(holder.ok());
        QVERIFY(done.wait(10000));
        QMetaObject::invokeMethod(
            this, [&] { ranWhileLocked = !holder.released(); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QVERIFY2(ranWhileLocked, "marking waited for the lock to go");
    }
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(store_->pendingCount(), 5);
    QCOMPARE(model_->pending(), 5);
    QVERIFY(!model_->lastSyncOK());
    QVERIFY(!model_->lastSync().has_value());
    const QStringList lines = LogCapture::lines();
    QVERIFY2(!lines.join('\n').contains(QString::fromUtf8("sessões enviadas")),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.join('\n').contains(QStringLiteral("CorvaAgent sync falhou: ")),
             qPrintable(lines.join('\n')));

    QVERIFY(tickAndWait(*syncer_));
    QCOMPARE(store_->pendingCount(), 0);
    QCOMPARE(model_->pending(), 0);
    QVERIFY(model_->lastSyncOK());
    QCOMPARE(server_.requests("/v1/ingest").size(), 2);
    const QJsonArray mine = mySessions();
    QCOMPARE(mine.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(withoutMachine(mine[i].toObject()), local(rows[i]));
}

void TestSyncer::serverMatchesAgentAfterALongOutage() {
    addRows(1700);
    // Down, then answering with a code the agent does not accept although it stored the batch,
    // then dropping connections: every one of these is retried later.
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"status", 503}}));
    for (int i = 0; i < 2; ++i) QVERIFY(!tickAndWait(*syncer_));
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"status", 202}, {"times", 2}}));
    for (int i = 0; i < 2; ++i) QVERIFY(!tickAndWait(*syncer_));
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"close", true}}));
    QVERIFY(!tickAndWait(*syncer_));
    QVERIFY(server_.control({}));
    // Sessions keep changing during the outage.
    QList<Store::Unsynced> before = store_->fetchUnsynced(2000);
    for (int i = 0; i < before.size(); i += 97) {
        SessionRow r = makeRow(i);
        r.samples = 9;
        store_->updateSession(before[i].id, r);
    }
    const QList<Store::Unsynced> expected = store_->fetchUnsynced(2000);
    QCOMPARE(expected.size(), 1700);
    int ticks = 0;
    while (store_->pendingCount() > 0 && ticks < 10) {
        QVERIFY(tickAndWait(*syncer_));
        ++ticks;
    }
    QCOMPARE(ticks, 4);
    QJsonArray mine;
    for (const QJsonValue& s : mySessions()) mine.append(withoutMachine(s.toObject()));
    QCOMPARE(mine.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(mine[i].toObject(), local(expected[i]));
}

void TestSyncer::destroyedWhileInFlightDropsTheAnswer() {
    QVERIFY(server_.control({{"endpoint", "/v1/ingest"}, {"delay_ms", 200}}));
    addRows(3);
    syncer_->tick();
    QVERIFY(syncer_->inFlight());
    syncer_.reset();
    QTest::qWait(400);
    QCOMPARE(store_->pendingCount(), 3);
    QVERIFY(!model_->lastSyncOK());
    QVERIFY(!model_->lastSync());
    QVERIFY(LogCapture::lines().isEmpty());
}

void TestSyncer::startTicksAtOnceAndThenOnTheTimer() {
    QCOMPARE(syncer_->intervalMs(), 60000);
    syncer_->setIntervalMs(50);
    addRows(600);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->start();
    QVERIFY(syncer_->inFlight());  // the first tick ran at once
    QTRY_COMPARE(store_->pendingCount(), 0);
    QTRY_COMPARE(model_->pending(), 0);
    QCOMPARE(done.size(), 2);
}

// An upload due before half of the next sampler interval rides on the tick just made; one due
// later waits for its own time, and an uploader not started sends nothing.
void TestSyncer::uploadDueSoonGoesWithTheSamplerTick() {
    addRows(1);
    QSignalSpy done(syncer_.get(), &Syncer::uploadFinished);
    syncer_->afterTick(3000);
    QVERIFY(!syncer_->inFlight());
    syncer_->start();
    QVERIFY(done.wait(10000));
    addRows(1);
    syncer_->afterTick(3000);  // a minute to go
    QVERIFY(!syncer_->inFlight());
    syncer_->setIntervalMs(1000);  // due within half a tick
    syncer_->afterTick(3000);
    QVERIFY(syncer_->inFlight());
    QVERIFY(done.wait(10000));
    QCOMPARE(server_.requests("/v1/ingest").size(), 2);
    QCOMPARE(store_->pendingCount(), 0);
    QCOMPARE(model_->pending(), 0);
}

QTEST_GUILESS_MAIN(TestSyncer)
#include "tst_syncer.moc"
