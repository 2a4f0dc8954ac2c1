// The real program on a real X desktop with the development server: one agent per session
// (a second start hands over and exits, a killed agent's lock never blocks), the commands
// that need no display, `status` against every state of a running agent and against none,
// and `today` while the agent writes.
#include <signal.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

#include "TestDesktop.h"
#include "cli/CliRun.h"
#include "e2e/E2e.h"
#include "storage/Store.h"

using namespace corva::e2e;
using corva::test::CliRun;
using corva::test::DevServerProcess;
using corva::test::runCli;
using corva::test::TempHome;
using corva::test::TestDesktop;

namespace {

const QString kTitle = QStringLiteral("poster.xcf");

// The agent as a child process, its standard error kept.
class AgentProcess {
  public:
    explicit AgentProcess(const QProcessEnvironment& env,
                          const QString& program = corva::test::agentProgram()) {
        process_.setProgram(program);
        process_.setProcessEnvironment(env);
        process_.start();
        process_.waitForStarted(5000);
    }
    ~AgentProcess() { kill(); }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    int exitCode() const { return process_.exitCode(); }
    QString log() {
        log_ += QString::fromUtf8(process_.readAllStandardError());
        process_.readAllStandardOutput();
        return log_;
    }
    bool started() {
        return waitFor([&] { return log().contains("CorvaAgent iniciado") || !running(); },
                       20000) &&
               running();
    }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }

  private:
    QProcess process_;
    QString log_;
};

void writeJson(const QString& path, const QJsonObject& o) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(o).toJson());
}

QJsonObject readJson(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

class TestCliAgent : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();

    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void noDisplaySaysSoAndFails_data();
    void noDisplaySaysSoAndFails();
    void wrongCommandLineStartsNothing_data();
    void wrongCommandLineStartsNothing();
    void secondStartHandsOverToTheRunningAgent();
    void oneAgentPerDataFolder_data();
    void oneAgentPerDataFolder();
    void killedAgentsLockNeverBlocks();
    void aLockThatCannotBeHadNeverStopsTheStart_data();
    void aLockThatCannotBeHadNeverStopsTheStart();
    void statusWithoutAnAgent();
    void statusOfARunningAgent_data();
    void statusOfARunningAgent();
    void todayWhileTheAgentWrites();
    void theAgentTakesTheOrganisationsDefaults();

  private:
    // A home signed in to the server (enrolled) or knowing only its address.
    std::unique_ptr<TempHome> home(bool enrolled, bool paused = false);
    QProcessEnvironment env(const TempHome& h) const {
        return agentEnvironment(h, desk_->environment());
    }
    // No window of the process `pid` is on the screen.
    bool showsNoWindow(qint64 pid) const {
        QString windows;
        desk_->run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)}, &windows);
        return windows.trimmed().isEmpty();
    }

    std::unique_ptr<TestDesktop> desk_;
    DevServerProcess server_;
    QString editor_;
};

void TestCliAgent::initTestCase() {
    desk_ = std::make_unique<TestDesktop>(TestDesktop::Options{.tray = TestDesktop::Tray::Sni});
    QVERIFY2(desk_->ok(), qPrintable(desk_->error()));
    QVERIFY(server_.start());
    // One window the classifier knows stays in front: every agent of this test records it.
    QVERIFY(desk_->spawn("xterm", {"-name", "gimp", "-class", "Gimp", "-T", kTitle}) > 0);
    QVERIFY(waitFor(
        [&] {
            return desk_->run("xdotool", {"search", "--sync", "--onlyvisible", "--classname",
                                          "gimp", "windowactivate", "--sync"}) == 0;
        },
        15000));
}

void TestCliAgent::cleanup() {
    server_.control(QJsonObject{});
}

std::unique_ptr<TempHome> TestCliAgent::home(bool enrolled, bool paused) {
    auto h = std::make_unique<TempHome>(false);
    QDir().mkpath(h->agentDir());
    if (enrolled) {
        if (!signIn(h->agentDir(), server_.url())) return nullptr;
    } else {
        writeJson(h->configPath(), QJsonObject{{"server_url", server_.url()}});
    }
    if (paused) {
        QJsonObject o = readJson(h->configPath());
        o.insert("paused", true);
        writeJson(h->configPath(), o);
    }
    return h;
}

void TestCliAgent::helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--version") << "--version"
                               << "corva-agent ";
    QTest::newRow("--help") << "--help"
                            << "Usage: corva-agent [COMMAND]";
}

void TestCliAgent::helpAndVersionNeedNoDisplay() {
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    const auto h = home(false);
    QVERIFY(h);
    AgentProcess agent(env(*h));
    QVERIFY2(agent.started(), qPrintable(agent.log()));

    QProcessEnvironment e = env(*h);
    e.remove("DISPLAY");
    e.remove("WAYLAND_DISPLAY");
    const CliRun r = runCli({argument}, e);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(expected), qPrintable(r.out));
    // It did not take itself for a second agent.
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(agent.running());
    QVERIFY2(showsNoWindow(agent.pid()), "the running agent was asked to show itself");
}

void TestCliAgent::noDisplaySaysSoAndFails_data() {
    QTest::addColumn<QString>("display");
    QTest::newRow("no DISPLAY") << QString();
    QTest::newRow("a display nobody serves") << ":97";
}

void TestCliAgent::noDisplaySaysSoAndFails() {
    QFETCH(QString, display);
    TempHome h{false};
    QProcessEnvironment e = agentEnvironment(h, desk_->environment());
    e.remove("WAYLAND_DISPLAY");
    if (display.isEmpty())
        e.remove("DISPLAY");
    else
        e.insert("DISPLAY", display);
    const CliRun r = runCli({}, e);
    QVERIFY2(!r.crashed, "Qt aborted");
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.contains("no display"), qPrintable(r.err));
}

// A mistyped option is a wrong command line: it neither starts an agent nor opens the running
// one's settings.
void TestCliAgent::wrongCommandLineStartsNothing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("--verison") << QStringList{"--verison"} << "unknown option --verison";
    QTest::newRow("after Qt's option")
        << QStringList{"-platform", "xcb", "--json"} << "unknown option --json";
    QTest::newRow("today --date") << QStringList{"today", "--date"}
                                  << "today: --date needs a value";
}

void TestCliAgent::wrongCommandLineStartsNothing() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const auto h = home(false);
    QVERIFY(h);
    const QString usage = "corva-agent: " + message + "\nTry corva-agent --help.\n";
    // No agent runs: none starts (an agent would not end by itself).
    const CliRun alone = runCli(args, env(*h));
    QCOMPARE(alone.code, 64);
    QCOMPARE(alone.err, usage);
    QCOMPARE(runCli({"status"}, env(*h)).code, 2);

    AgentProcess agent(env(*h));
    QVERIFY2(agent.started(), qPrintable(agent.log()));
    const CliRun second = runCli(args, env(*h));
    QCOMPARE(second.code, 64);
    QCOMPARE(second.err, usage);
    QVERIFY(agent.running());
    QVERIFY2(showsNoWindow(agent.pid()), "the running agent was asked to show itself");
}

void TestCliAgent::secondStartHandsOverToTheRunningAgent() {
    const auto h = home(false);
    QVERIFY(h);
    AgentProcess first(env(*h));
    QVERIFY2(first.started(), qPrintable(first.log()));
    // Registered with the tray host, so that its settings have somewhere to open from.
    QVERIFY(waitFor([&] { return desk_->trayHostOutput().contains("RegisterStatusNotifierItem"); },
                    15000));

    const CliRun second = runCli({}, env(*h));
    QCOMPARE(second.code, 0);
    QVERIFY2(second.err.contains("Corvane is already running; its settings are opening."),
             qPrintable(second.err));
    QVERIFY(first.running());
    // The first agent opened its settings (this computer is not enrolled: the sign-in gate).
    QVERIFY2(waitFor(
                 [&] {
                     QString out;
                     desk_->run("xdotool",
                                {"search", "--onlyvisible", "--pid", QString::number(first.pid())},
                                &out);
                     return !out.trimmed().isEmpty();
                 },
                 15000),
             qPrintable(first.log()));
    // A start from another home of the same session is a second agent all the same.
    TempHome other{false};
    const CliRun third = runCli({}, agentEnvironment(other, desk_->environment()));
    QCOMPARE(third.code, 0);
    QVERIFY2(third.err.contains("already running"), qPrintable(third.err));
}

// What the agent guards is its data folder: a start on the same folder with another runtime
// folder (su, ssh -X, a display manager that sets none) finds the running agent; one that
// cannot reach it on its session bus (another session) says so and fails.
void TestCliAgent::oneAgentPerDataFolder_data() {
    QTest::addColumn<QString>("runtime");  // "unset", "other" (private) or "shared" (0755)
    QTest::addColumn<bool>("otherBus");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no runtime folder")
        << "unset" << false << 0 << "Corvane is already running; its settings are opening.";
    QTest::newRow("another runtime folder")
        << "other" << false << 0 << "Corvane is already running; its settings are opening.";
    QTest::newRow("a runtime folder that is not private")
        << "shared" << false << 0 << "Corvane is already running; its settings are opening.";
    QTest::newRow("another session")
        << "other" << true << 1
        << "Corvane is already running for this user in another session; its settings "
           "cannot be opened from here.";
}

void TestCliAgent::oneAgentPerDataFolder() {
    QFETCH(QString, runtime);
    QFETCH(bool, otherBus);
    QFETCH(int, code);
    QFETCH(QString, message);
    const auto h = home(false);
    QVERIFY(h);
    AgentProcess first(env(*h));
    QVERIFY2(first.started(), qPrintable(first.log()));
    QVERIFY(waitFor([&] { return desk_->trayHostOutput().contains("RegisterStatusNotifierItem"); },
                    15000));

    QTemporaryDir other;
    QProcessEnvironment e = env(*h);
    if (runtime == u"unset") {
        e.remove("XDG_RUNTIME_DIR");
    } else {
        QVERIFY(QFile::setPermissions(other.path(),
                                      runtime == u"other"
                                          ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther));
        e.insert("XDG_RUNTIME_DIR", other.path());
    }
    if (otherBus) e.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + other.path() + "/bus");

    AgentProcess second(e);
    // It ends by itself, having started nothing.
    QVERIFY(waitFor([&] { return !second.running(); }, 15000));
    QCOMPARE(second.exitCode(), code);
    QVERIFY2(second.log().contains(message), qPrintable(second.log()));
    QVERIFY(!second.log().contains("CorvaAgent iniciado"));
    QVERIFY(first.running());
    // `status` finds the running agent from there too.
    QCOMPARE(runCli({"status"}, e).code, 3);
}

void TestCliAgent::killedAgentsLockNeverBlocks() {
    const auto h = home(false);
    QVERIFY(h);
    {
        AgentProcess killed(env(*h));
        QVERIFY2(killed.started(), qPrintable(killed.log()));
        ::kill(pid_t(killed.pid()), SIGKILL);
        killed.kill();
    }
    QVERIFY(QFileInfo::exists(h->agentDir() + "/agent.lock"));
    QVERIFY(QFileInfo::exists(desk_->runtimeDir() + "/corva-agent.lock"));
    QCOMPARE(runCli({"status"}, env(*h)).code, 2);
    AgentProcess next(env(*h));
    QVERIFY2(next.started(), qPrintable(next.log()));
    QVERIFY(!next.log().contains("already running"));
    QCOMPARE(runCli({"status"}, env(*h)).code, 3);
}

void TestCliAgent::aLockThatCannotBeHadNeverStopsTheStart_data() {
    QTest::addColumn<bool>("dataFolders");
    QTest::newRow("the session's") << false;
    QTest::newRow("the data folder's") << true;
}

void TestCliAgent::aLockThatCannotBeHadNeverStopsTheStart() {
    QFETCH(bool, dataFolders);
    const auto h = home(false);
    QVERIFY(h);
    QTemporaryDir runtime;
    const QString lock =
        dataFolders ? h->agentDir() + "/agent.lock" : runtime.path() + "/corva-agent.lock";
    QVERIFY(QDir().mkpath(lock));
    QProcessEnvironment e = env(*h);
    e.insert("XDG_RUNTIME_DIR", runtime.path());
    AgentProcess agent(e);
    QVERIFY2(agent.started(), qPrintable(agent.log()));
    QVERIFY2(agent.log().contains("trava de instância indisponível em " + lock),
             qPrintable(agent.log()));
}

void TestCliAgent::statusWithoutAnAgent() {
    const auto h = home(true);
    QVERIFY(h);
    const CliRun text = runCli({"status"}, env(*h));
    QCOMPARE(text.code, 2);
    QVERIFY2(text.out.contains("the agent is not running (exit status 2)"), qPrintable(text.out));
    QVERIFY2(text.out.contains(server_.url()), qPrintable(text.out));
    const CliRun json = runCli({"status", "--json"}, env(*h));
    QCOMPARE(json.code, 2);
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(o["running"].toBool(true), false);
    QCOMPARE(o["enrolled"].toBool(), true);
    QCOMPARE(o["status"].toString(), QStringLiteral("not_running"));
    QVERIFY(o["window_access"].isNull());
    // Read-only: no database, no state file came into being.
    QVERIFY(!QFileInfo::exists(h->dbPath()));
    QVERIFY(!QFileInfo::exists(h->agentDir() + "/agent-state.json"));
}

void TestCliAgent::statusOfARunningAgent_data() {
    QTest::addColumn<bool>("enrolled");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("ingestFails");
    QTest::addColumn<bool>("writesRefused");  // the database refuses every write
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::newRow("tracking") << true << false << false << false << false << 0 << "ok";
    QTest::newRow("not enrolled") << false << false << false << false << false << 3
                                  << "not_enrolled";
    QTest::newRow("paused") << true << true << false << false << false << 4 << "paused";
    QTest::newRow("no window access")
        << true << false << true << false << false << 5 << "no_window_access";
    QTest::newRow("uploads failing")
        << true << false << false << true << false << 6 << "uploads_failing";
    QTest::newRow("database writes failing")
        << true << false << false << false << true << 7 << "database_failing";
    QTest::newRow("database writes failing, not enrolled")
        << false << false << false << false << true << 7 << "database_failing";
}

void TestCliAgent::statusOfARunningAgent() {
    QFETCH(bool, enrolled);
    QFETCH(bool, paused);
    QFETCH(bool, wayland);
    QFETCH(bool, ingestFails);
    QFETCH(bool, writesRefused);
    QFETCH(int, code);
    QFETCH(QString, key);
    const auto h = home(enrolled, paused);
    QVERIFY(h);
    if (writesRefused) {
        { corva::Store made(h->agentDir()); }
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(h->dbPath()).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                              "CREATE TRIGGER no_insert BEFORE INSERT ON sessions "
                              "BEGIN SELECT RAISE(FAIL, 'disk is full'); END;"
                              "CREATE TRIGGER no_update BEFORE UPDATE ON sessions "
                              "BEGIN SELECT RAISE(FAIL, 'disk is full'); END;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    if (ingestFails)
        QVERIFY(server_.control(QJsonObject{{"endpoint", "/v1/ingest"}, {"status", 500}}));
    QProcessEnvironment e = env(*h);
    // On a Wayland session the X server sees only X clients: no access.
    if (wayland) e.insert("XDG_SESSION_TYPE", "wayland");
    AgentProcess agent(e);
    QVERIFY2(agent.started(), qPrintable(agent.log()));

    // The first upload and the identity answer come within seconds of the start.
    QJsonObject o;
    const bool settled = waitFor(
        [&] {
            const CliRun r = runCli({"status", "--json"}, env(*h));
            o = QJsonDocument::fromJson(r.out.toUtf8()).object();
            if (r.code != code) return false;
            return code != 0 ||
                   (!o["connected_as"].toString().isEmpty() && o["last_upload_ok"].toBool());
        },
        30000);
    QVERIFY2(settled, qPrintable(QJsonDocument(o).toJson() + agent.log()));
    QCOMPARE(o["status"].toString(), key);
    QCOMPARE(o["running"].toBool(), true);
    QCOMPARE(o["paused"].toBool(), paused);
    QCOMPARE(o["enrolled"].toBool(), enrolled);
    QCOMPARE(o["window_access"].toBool(), !wayland);
    QCOMPARE(o["window_access_through"].toString(), wayland ? QString() : QStringLiteral("X11"));
    if (code == 0) {
        // Ticks alone never rewrite the state file (a write changes its time of change; a
        // replacement, its inode too).
        const QString stateFile = h->agentDir() + "/agent-state.json";
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(stateFile).constData(), &before), 0);
        QTest::qWait(7000);
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(stateFile).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        QVERIFY2(o["connected_as"].toString().startsWith("Ana Lima · "),
                 qPrintable(o["connected_as"].toString()));
        QCOMPARE(o["last_upload_ok"].toBool(), true);
    }
    if (ingestFails) QCOMPARE(o["last_upload_ok"].toBool(true), false);
    QCOMPARE(o["database_writes_failing"].toBool(), writesRefused);

    const CliRun text = runCli({"status"}, env(*h));
    QCOMPARE(text.code, code);
    QVERIFY2(text.out.contains(QStringLiteral("(exit status %1)").arg(code)), qPrintable(text.out));
    if (code == 0) QVERIFY2(text.out.contains("yes, through X11"), qPrintable(text.out));
    if (writesRefused)
        QVERIFY2(text.out.contains("sessions cannot be written to the database (exit status 7)"),
                 qPrintable(text.out));

    // Nothing secret, in either form.
    const QJsonObject config = readJson(h->configPath());
    QStringList secrets{config["api_key"].toString(),
                        config["passcode"].toObject()["hash"].toString(),
                        config["passcode"].toObject()["salt"].toString()};
    secrets.removeAll(QString());
    QCOMPARE(secrets.size(), enrolled ? 3 : 0);
    for (const QString& s : secrets) {
        QVERIFY(!text.out.contains(s));
        QVERIFY(!QJsonDocument(o).toJson().contains(s.toUtf8()));
    }
    // The state file is the user's alone.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(h->agentDir() + "/agent-state.json").constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void TestCliAgent::todayWhileTheAgentWrites() {
    const auto h = home(false);
    QVERIFY(h);
    AgentProcess agent(env(*h));
    QVERIFY2(agent.started(), qPrintable(agent.log()));
    Db db(h->dbPath());
    QVERIFY(waitFor([&] { return db.value("SELECT max(samples) FROM sessions;").toInt() >= 2; },
                    20000));

    CliRun r;
    for (int i = 0; i < 5; ++i) {
        r = runCli({"today"}, env(*h));
        QCOMPARE(r.code, 0);
    }
    QVERIFY2(r.out.contains(kTitle), qPrintable(r.out));
    QVERIFY2(r.out.contains("Gimp"), qPrintable(r.out));
    QVERIFY2(r.out.contains("[not uploaded]"), qPrintable(r.out));
    QVERIFY2(r.out.contains("Not uploaded yet: 1 session"), qPrintable(r.out));
    QVERIFY2(r.out.contains(QDate::currentDate().toString(Qt::ISODate)), qPrintable(r.out));
    // The agent kept writing beside the reader, without a word from SQLite.
    const int before = db.value("SELECT max(samples) FROM sessions;").toInt();
    QVERIFY(waitFor([&] { return db.value("SELECT max(samples) FROM sessions;").toInt() > before; },
                    10000));
    QVERIFY2(!agent.log().contains("SQLite"), qPrintable(agent.log()));

    const CliRun yesterday = runCli(
        {"today", "--date", QDate::currentDate().addDays(-1).toString(Qt::ISODate)}, env(*h));
    QCOMPARE(yesterday.code, 0);
    QVERIFY2(yesterday.out.contains("Nothing recorded on this day."), qPrintable(yesterday.out));

    QProcessEnvironment pt = env(*h);
    pt.insert("LANGUAGE", "pt");
    const CliRun portuguese = runCli({"today"}, pt);
    QVERIFY2(portuguese.out.contains("Gravado neste computador em"), qPrintable(portuguese.out));
    QVERIFY2(portuguese.out.contains("[não enviado]"), qPrintable(portuguese.out));
}

void TestCliAgent::theAgentTakesTheOrganisationsDefaults() {
    // A desktop of its own: its tray host knows only this agent's menu.
    TestDesktop desk({.tray = TestDesktop::Tray::Sni});
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    TempHome h{false};
    QVERIFY(QDir().mkpath(h.agentDir()));
    const QString defaults = h.path() + "/defaults.json";
    writeJson(defaults, QJsonObject{{"server_url", server_.url()}, {"language", "pt"}});
    QProcessEnvironment e = agentEnvironment(h, desk.environment());
    e.insert("CORVA_TEST_SYSTEM_DEFAULTS", defaults);
    const QString testBuild = QStringLiteral(CORVA_BINARY_DIR "/tests/cli/corva-agent-testhooks");
    AgentProcess agent(e, testBuild);
    QVERIFY2(agent.started(), qPrintable(agent.log()));

    // The menu speaks the organisation's language although the user's is English.
    QString menu;
    QVERIFY2(waitFor(
                 [&] {
                     desk.run("/usr/bin/python3",
                              {CORVA_SOURCE_DIR "/tests/e2e/sni_menu.py", "list"}, &menu);
                     return menu.contains(QString::fromUtf8("\tAjustes…"));
                 },
                 20000),
             qPrintable(menu + agent.log()));
    const CliRun status = runCli({"status", "--json"}, e, testBuild);
    QCOMPARE(QJsonDocument::fromJson(status.out.toUtf8())["server_url"].toString(), server_.url());
    QCOMPARE(status.code, 3);
}

QTEST_GUILESS_MAIN(TestCliAgent)
#include "tst_cli_agent.moc"
