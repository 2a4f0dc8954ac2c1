// The data folder on a file system that fills up: the agent keeps running and says so on
// standard error, config.json is never cut short (not even by a save on a full disk), and
// sessions are recorded again once there is space.
#include <sys/mount.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "E2e.h"
#include "TestDesktop.h"
#include "cli/CliRun.h"

using namespace corva::e2e;
using corva::test::TestDesktop;

namespace {

// A small tmpfs mounted for the test's life.
struct SmallDisk {
    QString path;
    bool mounted = false;
    explicit SmallDisk(const QString& at) : path(at) {
        QDir().mkpath(at);
        mounted = ::mount("tmpfs", at.toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=4m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted) ::umount2(path.toLocal8Bit().constData(), MNT_DETACH);
    }
    // Writes a file until the file system says it is full.
    qint64 fill(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        const QByteArray block(4096, 'x');
        qint64 n = 0;
        while (f.write(block) == block.size() && f.flush()) n += block.size();
        return n;
    }
};

bool configIntact(const QString& path, const QJsonObject& expected) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QJsonObject now = QJsonDocument::fromJson(f.readAll()).object();
    return now["api_key"] == expected["api_key"] && now["server_url"] == expected["server_url"] &&
           !now["api_key"].toString().isEmpty();
}

qint64 rowsTitled(const QString& db, const QString& title) {
    Db d(db);
    const auto rows = d.rows("SELECT window_title FROM sessions;");
    return std::count_if(rows.begin(), rows.end(),
                         [&](const QVariantList& r) { return r.at(0).toString() == title; });
}

}  // namespace

// What the agent stored, for failure messages.
QString titlesIn(const QString& db) {
    Db d(db);
    QString out = QStringLiteral("stored: ");
    for (const QVariantList& r : d.rows("SELECT bundle_id, state, window_title FROM sessions;"))
        out += r.at(0).toString() + u'/' + r.at(1).toString() + u'/' + r.at(2).toString() + u' ';
    return out + u'\n';
}

class TestFullDisk : public QObject {
    Q_OBJECT
  private slots:
    void agentSurvivesAndRecovers();
};

void TestFullDisk::agentSurvivesAndRecovers() {
    corva::test::TempHome home{false};
    SmallDisk disk(home.dataHome());
    if (!disk.mounted)
        QSKIP("mounting a tmpfs is not permitted here (needs root or CAP_SYS_ADMIN)");
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    corva::test::DevServerProcess server;
    QVERIFY(server.start());
    QVERIFY(signIn(home.agentDir(), server.url()));
    QFile configFile(home.configPath());
    QVERIFY(configFile.open(QIODevice::ReadOnly));
    const QJsonObject config = QJsonDocument::fromJson(configFile.readAll()).object();
    configFile.close();

    const QStringList titles{"disk one", "disk two", "disk three"};
    for (const QString& t : titles) QVERIFY(desk.spawn("xterm", {"-T", t}) > 0);
    // All mapped before the first activation: a window that maps later would take the focus.
    for (const QString& t : titles) {
        QVERIFY(waitFor(
            [&] {
                return desk.run("xdotool", {"search", "--sync", "--onlyvisible", "--name",
                                            "^" + t + "$"}) == 0;
            },
            10000));
    }
    auto activate = [&](const QString& t) {
        return waitFor(
            [&] {
                return desk.run("xdotool", {"search", "--sync", "--name", "^" + t + "$",
                                            "windowactivate", "--sync"}) == 0;
            },
            10000);
    };
    QVERIFY(activate(titles[0]));
    const QProcessEnvironment env = agentEnvironment(home, desk.environment());
    auto agent = std::make_unique<Agent>();
    QVERIFY(agent->start(env));
    QVERIFY2(agent->waitForError("CorvaAgent iniciado", 20000), qPrintable(agent->errors()));
    QVERIFY2(waitFor([&] { return rowsTitled(home.dbPath(), titles[0]) >= 1; }, 20000),
             qPrintable(titlesIn(home.dbPath()) + agent->errors()));

    // Full: the next session cannot be stored; the agent says so and goes on.
    const QString filler = home.dataHome() + QStringLiteral("/filler");
    QVERIFY(disk.fill(filler) > 0);
    const int errorsBefore = int(agent->errors().size());
    QVERIFY(activate(titles[1]));
    auto reported = [&] {
        const QString text = agent->errors().mid(errorsBefore);
        return text.contains(QLatin1String("SQLite")) ||
               text.contains(QLatin1String("full"), Qt::CaseInsensitive);
    };
    QVERIFY2(waitFor(reported, 15000), qPrintable("nothing about the full disk on standard "
                                                  "error: " +
                                                  agent->errors().mid(errorsBefore)));
    qInfo("reported: %s", qPrintable(agent->errors().mid(errorsBefore).trimmed()));
    QTest::qWait(3000);
    QVERIFY(agent->running());
    QCOMPARE(rowsTitled(home.dbPath(), titles[1]), 0);  // the disk really was full
    // And status says that nothing is being recorded.
    const corva::test::CliRun full = corva::test::runCli({"status"}, env);
    QVERIFY2(full.code == 7 && full.out.contains("sessions cannot be written to the database"),
             qPrintable(full.out));

    // A start on the full disk with a new passcode on the server makes the agent save its
    // configuration, which cannot be written: the old file must stay whole.
    QVERIFY(server.control({{"passcode", "1357"}}));
    agent->kill();
    agent = std::make_unique<Agent>();
    QVERIFY(agent->start(env));
    QVERIFY2(agent->waitForError("CorvaAgent iniciado", 20000), qPrintable(agent->errors()));
    QTest::qWait(3000);
    QVERIFY(agent->running());
    QVERIFY(configIntact(home.configPath(), config));

    // Space again: a new session is stored.
    QVERIFY(QFile::remove(filler));
    QVERIFY(activate(titles[2]));
    QVERIFY2(waitFor([&] { return rowsTitled(home.dbPath(), titles[2]) >= 1; }, 15000),
             qPrintable(titlesIn(home.dbPath()) + agent->errors()));
    QVERIFY(agent->running());
    QVERIFY(configIntact(home.configPath(), config));
    Db db(home.dbPath());
    QCOMPARE(db.value("PRAGMA integrity_check;").toString(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
