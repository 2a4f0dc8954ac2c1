// The agent killed with SIGKILL at random moments while it samples, again and again: the
// database stays sound, at most the tick in progress is lost, and the next start goes on
// recording and uploads what the killed runs left behind.
#include <QDateTime>
#include <QRandomGenerator>
#include <QtTest>

#include "E2e.h"
#include "TestDesktop.h"

using namespace corva::e2e;
using corva::test::TestDesktop;

class TestCrash : public QObject {
    Q_OBJECT
  private slots:
    void killedAgentLosesAtMostOneTick();
};

void TestCrash::killedAgentLosesAtMostOneTick() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    corva::test::DevServerProcess server;
    QVERIFY(server.start());
    corva::test::TempHome home{false};
    QVERIFY(signIn(home.agentDir(), server.url()));
    QVERIFY(desk.spawn("xterm", {"-T", "crash test - editor"}) > 0);
    QVERIFY(waitFor(
        [&] {
            return desk.run("xdotool",
                            {"search", "--sync", "--name", "crash test", "windowactivate"}) == 0;
        },
        10000));

    const QProcessEnvironment env = agentEnvironment(home, desk.environment());
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("random seed %u", seed);
    constexpr int kRuns = 5;
    // A loaded machine may run a tick late; more than this would be a lost tick.
    constexpr double kSlack = 2.0;
    qint64 runs = 0;
    for (int run = 0; run < kRuns; ++run) {
        Agent agent;
        QVERIFY(agent.start(env));
        QVERIFY2(agent.waitForError("CorvaAgent iniciado", 20000), qPrintable(agent.errors()));
        const int ms = 1000 + int(random.bounded(6000));
        QTest::qWait(ms);
        const double killedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        agent.kill();
        ++runs;

        Db db(home.dbPath());
        QCOMPARE(db.value("PRAGMA integrity_check;").toString(), QStringLiteral("ok"));
        // One xterm stays frontmost, so every run adds exactly one session, and each run's
        // last stored sample is no older than the tick that was cut short.
        QCOMPARE(db.value("SELECT count(*) FROM sessions;").toLongLong(), runs);
        const double lastEnd = db.value("SELECT max(end_ts) FROM sessions;").toDouble();
        QVERIFY2(lastEnd >= killedAt - 3.0 - kSlack,
                 qPrintable(QStringLiteral("run %1 killed after %2 ms: last sample %3 s before")
                                .arg(run)
                                .arg(ms)
                                .arg(killedAt - lastEnd)));
    }

    Db before(home.dbPath());
    const auto old = before.rows("SELECT id, end_ts, samples FROM sessions ORDER BY id;");
    const qint64 lastOld = old.back().at(0).toLongLong();
    Agent agent;
    QVERIFY(agent.start(env));
    // The start-up upload carries every row the killed runs left, in its last form.
    QVERIFY2(waitFor(
                 [&] {
                     const auto got = server.sessionsByClientId();
                     for (const QVariantList& row : old) {
                         const QJsonObject s = got.value(row.at(0).toLongLong());
                         if (s.isEmpty() || s["end"].toDouble() != row.at(1).toDouble() ||
                             s["samples"].toInt() != row.at(2).toInt())
                             return false;
                     }
                     return true;
                 },
                 30000),
             qPrintable(agent.errors()));
    // And the restarted agent records again.
    QVERIFY(waitFor(
        [&] {
            Db db(home.dbPath());
            return db.value("SELECT max(id) FROM sessions;").toLongLong() > lastOld;
        },
        15000));
    QVERIFY(agent.running());
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
