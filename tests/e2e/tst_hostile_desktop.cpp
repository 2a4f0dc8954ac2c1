// The real agent against a hostile desktop. A window whose process keeps a FIFO, or a file
// system that never answers, where a sandbox's .flatpak-info would be (a client chrooted into a
// folder of the test's own, in a mount namespace of its own), and applications folders full of
// FIFOs, devices, endless files and links back to themselves: the agent still starts, names the
// window by its WM_CLASS and goes on ticking. Signals that would end it by default do nothing;
// SIGHUP asks the quit gate like SIGTERM. A lost display ends the agent, with the open session
// written first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QtTest>
#include <csignal>

#include "E2e.h"
#include "TestDesktop.h"

using namespace corva::e2e;
using corva::test::TestDesktop;

namespace {

const char kClient[] = CORVA_SOURCE_DIR "/tests/e2e/hostile_window.py";

// The agent as a process whose pid the test signals.
class AgentProcess {
  public:
    ~AgentProcess() {
        if (p.state() == QProcess::NotRunning) return;
        p.kill();  // SIGKILL also ends an agent stuck in open()
        p.waitForFinished(5000);
    }
    bool start(const QProcessEnvironment& env) {
        p.setProgram(QStringLiteral(CORVA_BINARY_DIR "/CorvaAgent/shell/corva-agent"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start();
        return p.waitForStarted(5000);
    }
    pid_t pid() const { return pid_t(p.processId()); }
    bool running() const { return p.state() == QProcess::Running; }
    QString errors() {
        err_ += QString::fromUtf8(p.readAllStandardError());
        p.readAllStandardOutput();
        return err_;
    }
    QProcess p;

  private:
    QString err_;
};

// Count and newest end of the sessions whose title is `title`.
struct Seen {
    qint64 rows = 0;
    qint64 samples = 0;
    QString bundleID, appName;
};
Seen seen(const QString& db, const QString& title) {
    Seen s;
    Db d(db);
    for (const QVariantList& r :
         d.rows("SELECT window_title, samples, bundle_id, app_name FROM sessions ORDER BY id;")) {
        if (r.value(0).toString() != title) continue;
        ++s.rows;
        s.samples = r.value(1).toLongLong();
        s.bundleID = r.value(2).toString();
        s.appName = r.value(3).toString();
    }
    return s;
}

bool activate(TestDesktop& desk, const QString& title) {
    return waitFor(
        [&] {
            return desk.run("xdotool", {"search", "--sync", "--name", "^" + title + "$",
                                        "windowactivate", "--sync"}) == 0;
        },
        10000);
}

}  // namespace

class TestHostileDesktop : public QObject {
    Q_OBJECT
  private slots:
    void hostileWindowAndEntriesDoNotFreezeTheAgent_data();
    void hostileWindowAndEntriesDoNotFreezeTheAgent();
    void straySignalsDoNothingAndHangUpAsksTheGate();
    void lostDisplayWritesTheOpenSession();
};

void TestHostileDesktop::hostileWindowAndEntriesDoNotFreezeTheAgent_data() {
    QTest::addColumn<QString>("sandboxInfo");  // what the client's /.flatpak-info is
    QTest::addColumn<bool>("hostileEntries");
    QTest::newRow("FIFO as the window's .flatpak-info") << "fifo" << false;
    QTest::newRow("file system that never answers as the window's .flatpak-info")
        << "fuse" << false;
    QTest::newRow("hostile applications folder") << "" << true;
}

void TestHostileDesktop::hostileWindowAndEntriesDoNotFreezeTheAgent() {
    QFETCH(QString, sandboxInfo);
    QFETCH(bool, hostileEntries);
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    corva::test::TempHome home{false};

    // The client's root: a FIFO as .flatpak-info, and only what python and the X socket need.
    const QString root = home.path() + QStringLiteral("/sandbox");
    for (const char* d : {"usr", "tmp/.X11-unix"}) QVERIFY(QDir().mkpath(root + "/" + d));
    for (const char* l : {"bin", "lib", "lib64"})
        QVERIFY(QFile::link(QStringLiteral("usr/") + QLatin1String(l), root + "/" + l));
    if (sandboxInfo == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(root + "/.flatpak-info").constData(), 0644), 0);
    if (sandboxInfo == QLatin1String("fuse")) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) QSKIP("no /dev/fuse to mount a file system");
        QFile info(root + "/.flatpak-info");
        QVERIFY(info.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::copy(QString::fromLatin1(kClient), root + "/client.py"));

    // The user's applications folder, as any of the user's programs could leave it.
    const QString apps = home.dataHome() + QStringLiteral("/applications");
    QVERIFY(QDir().mkpath(apps));
    if (hostileEntries) {
        QCOMPARE(::mkfifo(QFile::encodeName(apps + "/fifo.desktop").constData(), 0644), 0);
        QVERIFY(QFile::link(apps + "/fifo.desktop", apps + "/to-fifo.desktop"));
        QVERIFY(QFile::link("/dev/zero", apps + "/zero.desktop"));
        QVERIFY(QFile::link("/proc/self/pagemap", apps + "/endless.desktop"));
        QFile huge(home.path() + "/huge");
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
        huge.close();
        QVERIFY(QFile::link(huge.fileName(), apps + "/huge.desktop"));
        QVERIFY(QFile::link(".", apps + "/loop-a"));
        QVERIFY(QFile::link(".", apps + "/loop-b"));
    }

    const QString title = QStringLiteral("hostile sandbox window");
    QProcess client;
    client.setProcessEnvironment(desk.environment());
    // A FUSE file system whose device nobody reads: every request to it waits until the
    // client, which holds the device open, ends.
    const QString fuse =
        sandboxInfo == QLatin1String("fuse")
            ? QStringLiteral(
                  "exec 3<>/dev/fuse && mount -i -t fuse -o "
                  "fd=3,rootmode=100000,user_id=0,group_id=0 never '%1/.flatpak-info' && ")
                  .arg(root)
            : QString();
    const QString script = QStringLiteral(
                               "mount --bind /usr '%1/usr' && "
                               "mount --bind /tmp/.X11-unix '%1/tmp/.X11-unix' && %3"
                               "exec /usr/sbin/chroot '%1' /usr/bin/python3 /client.py '%2'")
                               .arg(root, title, fuse);
    // As root a mount namespace is enough; otherwise a user namespace brings the right to
    // mount and chroot in it.
    const QStringList ns = ::geteuid() == 0 ? QStringList{"-m"} : QStringList{"-Urm"};
    client.start("/usr/bin/unshare",
                 ns + QStringList{"--propagation", "private", "sh", "-c", script});
    QVERIFY(client.waitForStarted(5000));
    if (!client.waitForReadyRead(10000) || !client.readAllStandardOutput().startsWith("mapped")) {
        const QByteArray why = client.readAllStandardError();
        client.kill();
        client.waitForFinished(3000);
        QSKIP(qPrintable("no mount namespace for the hostile client: " + why));
    }
    QVERIFY(activate(desk, title));

    AgentProcess agent;
    QVERIFY(agent.start(agentEnvironment(home, desk.environment())));
    // Watchdogs: a frozen agent never writes the window's session, nor a second sample.
    const bool started =
        waitFor([&] { return agent.errors().contains("CorvaAgent iniciado"); }, 20000);
    const bool stored =
        started && waitFor([&] { return seen(home.dbPath(), title).rows > 0; }, 20000);
    const bool ticking =
        stored && waitFor([&] { return seen(home.dbPath(), title).samples >= 3; }, 20000);
    client.kill();
    client.waitForFinished(3000);
    QVERIFY2(started, qPrintable("the agent did not start: " + agent.errors()));
    QVERIFY2(stored, qPrintable("the hostile window was never recorded: " + agent.errors()));
    QVERIFY2(ticking, qPrintable("the agent stopped ticking: " + agent.errors()));
    const Seen s = seen(home.dbPath(), title);
    QCOMPARE(s.bundleID, QStringLiteral("Hostile"));
    QCOMPARE(s.appName, QStringLiteral("Hostile"));
    QVERIFY(agent.running());
}

void TestHostileDesktop::straySignalsDoNothingAndHangUpAsksTheGate() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    corva::test::DevServerProcess server;
    QVERIFY(server.start());
    corva::test::TempHome home{false};
    QVERIFY(signIn(home.agentDir(), server.url()));
    const QString title = QStringLiteral("signals test window");
    QVERIFY(desk.spawn("xterm", {"-T", title}) > 0);
    QVERIFY(activate(desk, title));

    AgentProcess agent;
    QVERIFY(agent.start(agentEnvironment(home, desk.environment())));
    QVERIFY2(waitFor([&] { return seen(home.dbPath(), title).rows > 0; }, 20000),
             qPrintable(agent.errors()));

    // Each of these ends a process that does not handle it; sent by another process, a fault
    // signal is no fault of the agent's.
    const QList<std::pair<int, const char*>> stray = {
        {SIGQUIT, "SIGQUIT"},   {SIGUSR1, "SIGUSR1"},   {SIGUSR2, "SIGUSR2"},
        {SIGALRM, "SIGALRM"},   {SIGPIPE, "SIGPIPE"},   {SIGVTALRM, "SIGVTALRM"},
        {SIGPROF, "SIGPROF"},   {SIGIO, "SIGIO"},       {SIGPWR, "SIGPWR"},
        {SIGXCPU, "SIGXCPU"},   {SIGXFSZ, "SIGXFSZ"},   {SIGSTKFLT, "SIGSTKFLT"},
        {SIGSEGV, "SIGSEGV"},   {SIGBUS, "SIGBUS"},     {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},     {SIGTRAP, "SIGTRAP"},   {SIGSYS, "SIGSYS"},
        {SIGABRT, "SIGABRT"},   {SIGRTMIN, "SIGRTMIN"}, {SIGRTMIN + 5, "SIGRTMIN+5"},
        {SIGRTMAX, "SIGRTMAX"},
    };
    for (const auto& [signo, name] : stray) {
        QCOMPARE(::kill(agent.pid(), signo), 0);
        // The agent answers on its own bus when its event loop runs; by then the signal has
        // been delivered.
        QVERIFY2(!agent.p.waitForFinished(300), name);
        QVERIFY2(agent.running(), qPrintable(QString::fromLatin1(name) + ": " + agent.errors()));
    }
    // Still sampling after all of them.
    const qint64 before = seen(home.dbPath(), title).samples;
    QVERIFY2(waitFor([&] { return seen(home.dbPath(), title).samples > before; }, 15000),
             qPrintable(agent.errors()));

    // SIGHUP asks for the passcode: refused, the agent stays; granted, it quits cleanly.
    QStringList prompts;
    auto nextPrompt = [&]() -> QString {
        QString found;
        waitFor(
            [&] {
                QString out;
                desk.run("xdotool", {"search", "--onlyvisible", "--name", "^Corvane password$"},
                         &out, 3000);
                for (const QString& id : out.split('\n', Qt::SkipEmptyParts))
                    if (!prompts.contains(id)) found = id;
                return !found.isEmpty();
            },
            15000);
        if (!found.isEmpty()) prompts << found;
        return found;
    };
    auto answer = [&](const QString& window, const QString& text) {
        desk.run("xdotool", {"windowactivate", "--sync", window});
        desk.run("xdotool", {"windowfocus", "--sync", window});
        if (text.isEmpty()) {
            desk.run("xdotool", {"key", "Escape"});
            return;
        }
        desk.run("xdotool", {"type", "--delay", "30", text});
        desk.run("xdotool", {"key", "Return"});
    };
    QCOMPARE(::kill(agent.pid(), SIGHUP), 0);
    QString prompt = nextPrompt();
    QVERIFY2(!prompt.isEmpty(), qPrintable(agent.errors()));
    answer(prompt, {});
    QVERIFY(!agent.p.waitForFinished(1500));
    QVERIFY(agent.running());

    QCOMPARE(::kill(agent.pid(), SIGHUP), 0);
    prompt = nextPrompt();
    QVERIFY2(!prompt.isEmpty(), qPrintable(agent.errors()));
    answer(prompt, QString::fromLatin1(kPasscode));
    QVERIFY2(agent.p.waitForFinished(10000), qPrintable(agent.errors()));
    QCOMPARE(agent.p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.p.exitCode(), 0);
}

void TestHostileDesktop::lostDisplayWritesTheOpenSession() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    corva::test::TempHome home{false};
    const QString title = QStringLiteral("lost display window");
    QVERIFY(desk.spawn("xterm", {"-T", title}) > 0);
    QVERIFY(activate(desk, title));
    AgentProcess agent;
    QVERIFY(agent.start(agentEnvironment(home, desk.environment())));
    QVERIFY2(waitFor([&] { return seen(home.dbPath(), title).samples >= 2; }, 20000),
             qPrintable(agent.errors()));

    // Right after a tick, with the agent held still, the stored row is spoilt; only a write of
    // the open session after the display is gone puts it right again.
    const qint64 samples = seen(home.dbPath(), title).samples;
    QVERIFY(waitFor([&] { return seen(home.dbPath(), title).samples > samples; }, 10000));
    QCOMPARE(::kill(agent.pid(), SIGSTOP), 0);
    const qint64 held = seen(home.dbPath(), title).samples;
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(home.dbPath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        QCOMPARE(sqlite3_exec(db,
                              "UPDATE sessions SET end_ts=0, samples=0 "
                              "WHERE id=(SELECT max(id) FROM sessions);",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    desk.killXServer();
    QCOMPARE(::kill(agent.pid(), SIGCONT), 0);
    QVERIFY2(agent.p.waitForFinished(15000), qPrintable(agent.errors()));

    Db db(home.dbPath());
    QCOMPARE(db.value("PRAGMA integrity_check;").toString(), QStringLiteral("ok"));
    const auto last = db.rows(
        "SELECT window_title, end_ts, samples FROM sessions "
        "ORDER BY id DESC LIMIT 1;");
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.front().value(0).toString(), title);
    QVERIFY2(last.front().value(1).toDouble() > 0, qPrintable(agent.errors()));
    QVERIFY(last.front().value(2).toLongLong() >= held);
}

QTEST_GUILESS_MAIN(TestHostileDesktop)
#include "tst_hostile_desktop.moc"
