// The server gone, hanging, failing, answering too late and back again over many upload
// intervals while the sampler keeps writing: in the end every row is on the server exactly
// once and in its final form. The uploader runs with a short interval (the agent's own is a
// minute) against the real store and the real development server.
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "E2e.h"
#include "capture/Sampler.h"
#include "storage/Store.h"
#include "sync/Syncer.h"

using namespace corva::e2e;

namespace {

// A frontmost window whose title changes every other tick, so sessions open and close often.
struct ScriptedDesktop : corva::ActiveWindow, corva::IdleMonitor, corva::ProcessTimes {
    int ticks = 0;
    std::optional<Info> current() override {
        ++ticks;
        return Info{
            QStringLiteral("org.gimp.GIMP"), QStringLiteral("GIMP"), 0,
            QStringLiteral("render %1.xcf \u2014 \"quotes\" \\ 6000 \u00D7 4000").arg(ticks / 2)};
    }
    double idleSeconds() override { return 1; }
    bool screenLocked() override { return false; }
    std::optional<quint64> cpuNanos(qint32) override { return std::nullopt; }
};

}  // namespace

class TestOutage : public QObject {
    Q_OBJECT
  private slots:
    void everyRowArrivesOnceInItsFinalForm();
};

void TestOutage::everyRowArrivesOnceInItsFinalForm() {
    corva::test::DevServerProcess server;
    QVERIFY(server.start());
    corva::test::TempHome home{false};
    QVERIFY(signIn(home.agentDir(), server.url()));
    corva::AppModel model(home.agentDir());
    model.load();
    QVERIFY(model.configured());

    corva::Store store(home.agentDir());
    ScriptedDesktop desktop;
    double now = 1.7e9;
    auto sampler = std::make_unique<corva::Sampler>(
        store, 0.04, corva::Sampler::Probes{desktop, desktop, desktop},
        [&now] { return now += 3; });
    corva::Syncer syncer(store, model);
    syncer.setIntervalMs(100);
    syncer.setRequestTimeoutMs(300);
    QSignalSpy answers(&syncer, &corva::Syncer::uploadFinished);
    sampler->start();
    syncer.start();

    QTest::qWait(600);
    server.kill();  // refused connections
    QTest::qWait(1500);
    QVERIFY(server.start());
    const struct {
        QJsonObject fault;
        int ms;
    } phases[] = {
        {{{"endpoint", "/v1/ingest"}, {"hang", true}}, 1200},     // time-outs
        {{{"endpoint", "/v1/ingest"}, {"status", 500}}, 800},     // refused by the server
        {{{"endpoint", "/v1/ingest"}, {"close", true}}, 800},     // dropped connections
        {{{"endpoint", "/v1/ingest"}, {"delay_ms", 450}}, 1500},  // stored, but answered late
        {{{"endpoint", "/v1/ingest"}, {"status", 204}}, 600},     // stored, wrong success code
    };
    for (const auto& phase : phases) {
        QVERIFY(server.control(phase.fault));
        QTest::qWait(phase.ms);
    }
    QVERIFY(server.control({}));
    QTest::qWait(400);
    sampler->flushCurrent();
    sampler.reset();

    QVERIFY2(waitFor([&] { return store.pendingCount() == 0 && !syncer.inFlight(); }, 20000),
             qPrintable(QString::number(store.pendingCount())));
    int failures = 0;
    for (const auto& a : answers) failures += a.at(0).toBool() ? 0 : 1;
    QVERIFY2(failures >= 10, qPrintable(QString::number(failures)));

    Db db(home.dbPath());
    const auto rows = db.rows(
        "SELECT id,start_ts,end_ts,bundle_id,app_name,window_title,category,state,avg_cpu,"
        "max_cpu,idle_at_end,samples,synced FROM sessions ORDER BY id;");
    QVERIFY(rows.size() > 30);
    const auto got = server.sessionsByClientId();
    QCOMPARE(got.size(), rows.size());
    qInfo("%d rows, %d failed uploads out of %d", int(rows.size()), failures, int(answers.size()));
    static const char* members[] = {"client_id", "start",        "end",         "bundle_id",
                                    "app_name",  "window_title", "category",    "state",
                                    "avg_cpu",   "max_cpu",      "idle_at_end", "samples"};
    for (const QVariantList& row : rows) {
        const QJsonObject s = got.value(row.at(0).toLongLong());
        QVERIFY2(!s.isEmpty(), qPrintable(row.at(0).toString()));
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(s[QLatin1String(members[i])].toVariant().toString(), row.at(i).toString());
        }
        QCOMPARE(row.at(12).toInt(), 1);
    }
}

QTEST_GUILESS_MAIN(TestOutage)
#include "tst_outage.moc"
