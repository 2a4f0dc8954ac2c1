#include "TestCompositor.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <functional>
#include <map>
#include <vector>

namespace corva::test {

namespace {

bool waitFor(const std::function<bool()>& ready, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (ready()) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

// A call on a private bus with a fresh connection, so that nothing outlives a restart.
bool answers(const QString& address, const QString& service, const QString& path,
             const QString& interface, const QString& method) {
    const QString name = QStringLiteral("corva-wl-probe-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
            call.setAutoStartService(false);
            ok = bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return ok;
}

bool busAnswers(const QString& address) {
    return answers(address, QStringLiteral("org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                   QStringLiteral("GetId"));
}

struct Child {
    QString name;
    std::unique_ptr<QProcess> proc;
};

// TERM to the child's process group, then KILL; every child leads a group of its own.
void stopChild(Child& c) {
    if (!c.proc || c.proc->state() == QProcess::NotRunning) return;
    const pid_t pid = pid_t(c.proc->processId());
    ::kill(-pid, SIGTERM);
    if (!c.proc->waitForFinished(3000)) {
        ::kill(-pid, SIGKILL);
        c.proc->waitForFinished(2000);
    }
    // Helpers of the group that outlived their leader.
    ::kill(-pid, SIGKILL);
}

QString kindName(TestCompositor::Kind k) {
    switch (k) {
        case TestCompositor::Kind::Sway:
            return QStringLiteral("sway");
        case TestCompositor::Kind::KWin:
            return QStringLiteral("kwin");
        case TestCompositor::Kind::Gnome:
            return QStringLiteral("gnome-shell");
    }
    return {};
}

}  // namespace

QString TestCompositor::harnessDir() {
    return QStringLiteral(CORVA_HARNESS_DIR);
}

QString TestCompositor::testWindowProgram() {
    return QStringLiteral(CORVA_TEST_WINDOW);
}

struct TestCompositor::Impl {
    Options opt;
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/corva-wl-XXXXXX")};
    QString error;
    bool started = false;
    std::vector<Child> daemons;  // buses, in start order
    Child compositor;
    std::map<qint64, Child> spawned;
    QString display;
    int logCount = 0;
    // Another system's root (tools/check-newer-desktops.sh): its compositor runs there, under
    // chroot, with this system's /tmp bound in; buses, clients and the test stay here.
    QString systemRoot = qEnvironmentVariable("CORVA_COMPOSITOR_ROOT");

    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    QString runtime() const { return path(QStringLiteral("rt")); }
    QString home() const { return path(QStringLiteral("home")); }
    QString logs() const { return path(QStringLiteral("logs")); }
    QString bus() const {
        return QStringLiteral("unix:path=") + runtime() + QStringLiteral("/bus");
    }
    QString sysbus() const {
        return opt.kind == Kind::Gnome
                   ? QStringLiteral("unix:path=") + runtime() + QStringLiteral("/sysbus")
                   : QString();
    }
    QString swaySock() const {
        return opt.kind == Kind::Sway ? runtime() + QStringLiteral("/sway.sock") : QString();
    }
    QString desktop() const {
        switch (opt.kind) {
            case Kind::Sway:
                return QStringLiteral("sway");
            case Kind::KWin:
                return QStringLiteral("KDE");
            case Kind::Gnome:
                return QStringLiteral("GNOME");
        }
        return {};
    }

    bool fail(const QString& what) {
        if (error.isEmpty())
            error = what + QStringLiteral(" (logs in ") + logs() + QLatin1Char(')');
        return false;
    }

    // The user's session, without anything of the test process's own desktop.
    QProcessEnvironment userEnv() const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus());
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        if (!sysbus().isEmpty()) env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), sysbus());
        if (!swaySock().isEmpty()) env.insert(QStringLiteral("SWAYSOCK"), swaySock());
        if (!display.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), display);
        return env;
    }

    // A process as the user, leading a process group of its own; it gets SIGTERM when the
    // test's thread that started it dies (setpriv sets that again after the change of user,
    // which clears it).
    std::unique_ptr<QProcess> asUser(const QProcessEnvironment& env) const {
        auto p = std::make_unique<QProcess>();
        p->setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(home());
        return p;
    }
    QStringList setprivArgs(const QString& program, const QStringList& args) const {
        const QString id = QString::number(opt.uid);
        return QStringList{QStringLiteral("--reuid=") + id,
                           QStringLiteral("--regid=") + id,
                           QStringLiteral("--clear-groups"),
                           QStringLiteral("--pdeathsig"),
                           QStringLiteral("TERM"),
                           QStringLiteral("--"),
                           program} +
               args;
    }

    std::unique_ptr<QProcess> launch(const QString& name, const QString& program,
                                     const QStringList& args, const QProcessEnvironment& env,
                                     bool pipeIo, bool inSystemRoot = false) {
        auto p = asUser(env);
        const QString log = logs() + QLatin1Char('/') + name + QStringLiteral(".log");
        p->setStandardErrorFile(log, QIODevice::Append);
        if (!pipeIo) {
            p->setStandardOutputFile(log, QIODevice::Append);
            p->setStandardInputFile(QProcess::nullDevice());
        }
        if (inSystemRoot && !systemRoot.isEmpty())
            p->start(QStringLiteral("chroot"), QStringList{systemRoot, QStringLiteral("setpriv")} +
                                                   setprivArgs(program, args));
        else
            p->start(QStringLiteral("setpriv"), setprivArgs(program, args));
        if (!p->waitForStarted(opt.timeoutMs)) {
            fail(QStringLiteral("%1 did not start: %2").arg(name, p->errorString()));
            return nullptr;
        }
        return p;
    }

    bool startBus(const QString& name, const QString& socket) {
        QFile tmpl(harnessDir() + QStringLiteral("/wayland/bus.conf.in"));
        if (!tmpl.open(QIODevice::ReadOnly)) return fail(QStringLiteral("no bus.conf.in"));
        const QString conf = path(name + QStringLiteral(".conf"));
        QFile out(conf);
        if (!out.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write ") + conf);
        out.write(tmpl.readAll().replace("@SOCKET@", socket.toUtf8()));
        out.close();
        auto p = launch(name, QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                         QStringLiteral("--nopidfile")},
                        userEnv(), false);
        if (!p) return false;
        daemons.push_back({name, std::move(p)});
        const QString address = QStringLiteral("unix:path=") + socket;
        if (!waitFor([&] { return busAnswers(address); }, opt.timeoutMs))
            return fail(name + QStringLiteral(" does not answer"));
        return true;
    }

    // The compositor's Wayland socket: the name given, or the first wayland-N sway made.
    QString findDisplay() const {
        if (opt.kind == Kind::KWin) return QStringLiteral("wl-kwin");
        if (opt.kind == Kind::Gnome) return QStringLiteral("wl-gs");
        const QStringList names =
            QDir(runtime()).entryList({QStringLiteral("wayland-*")}, QDir::System);
        for (const QString& n : names)
            if (!n.endsWith(QLatin1String(".lock"))) return n;
        return {};
    }

    bool compositorAnswers() {
        switch (opt.kind) {
            case Kind::Sway: {
                QProcess msg;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("SWAYSOCK"), swaySock());
                msg.setProcessEnvironment(env);
                msg.start(
                    QStringLiteral("swaymsg"),
                    {QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")});
                if (!msg.waitForFinished(5000) || msg.exitCode() != 0) return false;
                return msg.readAllStandardOutput().contains("HEADLESS");
            }
            case Kind::KWin:
                return answers(bus(), QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                               QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
            case Kind::Gnome:
                return answers(bus(), QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                               QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                               QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                               QStringLiteral("GetIdletime"));
        }
        return false;
    }

    bool startCompositor() {
        QProcessEnvironment env = userEnv();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QString program;
        QStringList args;
        switch (opt.kind) {
            case Kind::Sway:
                // sway refuses root; the headless backend with the pixman renderer needs no
                // GPU. It takes its IPC socket from SWAYSOCK.
                env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
                env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
                env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
                program = QStringLiteral("sway");
                // A copy beside the sockets, so that a compositor under chroot sees it too.
                if (!QFile::exists(path(QStringLiteral("sway.conf"))) &&
                    !QFile::copy(harnessDir() + QStringLiteral("/wayland/sway.conf"),
                                 path(QStringLiteral("sway.conf"))))
                    return fail(QStringLiteral("cannot copy sway.conf"));
                args = {QStringLiteral("-c"), path(QStringLiteral("sway.conf"))};
                break;
            case Kind::KWin: {
                // The installed kwin_wayland carries a file capability that an ordinary user
                // cannot exec here; a plain copy has none.
                program = path(QStringLiteral("kwin_wayland"));
                if (!QFile::exists(program) &&
                    !QFile::copy(systemRoot + QStringLiteral("/usr/bin/kwin_wayland"), program))
                    return fail(QStringLiteral("cannot copy kwin_wayland"));
                ::chmod(program.toLocal8Bit().constData(), 0755);
                args = {QStringLiteral("--virtual"), QStringLiteral("--socket"),
                        QStringLiteral("wl-kwin"),   QStringLiteral("--width"),
                        QStringLiteral("1280"),      QStringLiteral("--height"),
                        QStringLiteral("800")};
                break;
            }
            case Kind::Gnome:
                // The user session mode opens the overview at start, where no window has the
                // focus; the harness's own mode is the same without it. Settings stay in
                // memory: the private bus starts no dconf service. The mode is a copy beside
                // the sockets, so that a shell under chroot finds it too (without it, it opens
                // the user mode's overview and new windows stay unfocused).
                {
                    const QString modes = path(QStringLiteral("gnome-data/gnome-shell/modes"));
                    const QString mode = modes + QStringLiteral("/corva-test.json");
                    if (!QFile::exists(mode) &&
                        (!QDir().mkpath(modes) ||
                         !QFile::copy(harnessDir() + QStringLiteral("/wayland/gnome-data/"
                                                                    "gnome-shell/modes/"
                                                                    "corva-test.json"),
                                      mode)))
                        return fail(QStringLiteral("cannot copy the shell's test mode"));
                }
                env.insert(QStringLiteral("XDG_DATA_DIRS"),
                           path(QStringLiteral("gnome-data")) +
                               QStringLiteral(":/usr/local/share:/usr/share"));
                env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
                program = QStringLiteral("gnome-shell");
                args = {QStringLiteral("--headless"),
                        QStringLiteral("--wayland"),
                        QStringLiteral("--mode=corva-test"),
                        QStringLiteral("--virtual-monitor"),
                        QStringLiteral("1280x800"),
                        QStringLiteral("--wayland-display"),
                        QStringLiteral("wl-gs")};
                break;
        }
        auto p = launch(kindName(opt.kind), program, args, env, false, true);
        if (!p) return false;
        compositor = {kindName(opt.kind), std::move(p)};
        QProcess* proc = compositor.proc.get();
        if (!waitFor(
                [&] {
                    return proc->state() != QProcess::Running ||
                           (!findDisplay().isEmpty() &&
                            QFile::exists(runtime() + QLatin1Char('/') + findDisplay()) &&
                            compositorAnswers());
                },
                opt.timeoutMs) ||
            proc->state() != QProcess::Running)
            return fail(kindName(opt.kind) + QStringLiteral(" does not answer"));
        display = findDisplay();
        return true;
    }
};

TestCompositor::TestCompositor() : TestCompositor(Options{}) {}

TestCompositor::TestCompositor(const Options& options) : d(std::make_unique<Impl>()) {
    d->opt = options;
    if (!d->dir.isValid()) {
        d->error = QStringLiteral("no temporary folder");
        return;
    }
    // The folder is traversable for the user; the runtime folder is the user's alone.
    ::chmod(d->dir.path().toLocal8Bit().constData(), 0755);
    for (const QString& sub : {d->runtime(), d->home(), d->logs()}) {
        QDir().mkpath(sub);
        if (::chown(sub.toLocal8Bit().constData(), options.uid, options.uid) != 0) {
            d->error = QStringLiteral("cannot hand %1 to uid %2").arg(sub).arg(options.uid);
            return;
        }
    }
    ::chmod(d->runtime().toLocal8Bit().constData(), 0700);
    if (options.startNow) start();
}

TestCompositor::~TestCompositor() {
    for (auto& [pid, c] : d->spawned) stopChild(c);
    stopChild(d->compositor);
    for (auto it = d->daemons.rbegin(); it != d->daemons.rend(); ++it) stopChild(*it);
}

bool TestCompositor::start() {
    if (d->started || !d->error.isEmpty()) return ok();
    d->started = true;
    if (!d->startBus(QStringLiteral("session-bus"), d->runtime() + QStringLiteral("/bus")))
        return false;
    if (d->opt.kind == Kind::Gnome &&
        !d->startBus(QStringLiteral("system-bus"), d->runtime() + QStringLiteral("/sysbus")))
        return false;
    return d->startCompositor();
}

bool TestCompositor::ok() const {
    return d->started && d->error.isEmpty();
}
QString TestCompositor::error() const {
    return d->started || !d->error.isEmpty() ? d->error : QStringLiteral("not started");
}
TestCompositor::Kind TestCompositor::kind() const {
    return d->opt.kind;
}
uid_t TestCompositor::uid() const {
    return d->opt.uid;
}
QString TestCompositor::runtimeDir() const {
    return d->runtime();
}
QString TestCompositor::homeDir() const {
    return d->home();
}
QString TestCompositor::logDir() const {
    return d->logs();
}
QString TestCompositor::waylandDisplay() const {
    return d->display;
}
QString TestCompositor::waylandSocket() const {
    return d->display.isEmpty() ? QString() : d->runtime() + QLatin1Char('/') + d->display;
}
QString TestCompositor::busAddress() const {
    return d->bus();
}
QString TestCompositor::systemBusAddress() const {
    return d->sysbus();
}
QString TestCompositor::swaySocket() const {
    return d->swaySock();
}
QString TestCompositor::currentDesktop() const {
    return d->desktop();
}
qint64 TestCompositor::compositorPid() const {
    const QProcess* p = d->compositor.proc.get();
    return p && p->state() == QProcess::Running ? p->processId() : 0;
}

QProcessEnvironment TestCompositor::environment() const {
    QProcessEnvironment env = d->userEnv();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return env;
}

void TestCompositor::applyToThisProcess() const {
    qunsetenv("DISPLAY");
    qunsetenv("SWAYSOCK");
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const QProcessEnvironment env = d->userEnv();
    for (const char* v :
         {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE",
          "XDG_CURRENT_DESKTOP", "SWAYSOCK", "DBUS_SYSTEM_BUS_ADDRESS"}) {
        const QString value = env.value(QString::fromLatin1(v));
        if (!value.isEmpty()) qputenv(v, value.toUtf8());
    }
}

int TestCompositor::run(const QString& program, const QStringList& args, QString* out,
                        int timeoutMs) const {
    auto p = d->asUser(environment());
    p->setStandardInputFile(QProcess::nullDevice());
    p->start(QStringLiteral("setpriv"), d->setprivArgs(program, args));
    if (!p->waitForStarted(5000)) return -1;
    if (!p->waitForFinished(timeoutMs)) {
        ::kill(-pid_t(p->processId()), SIGKILL);
        p->waitForFinished(2000);
        return -1;
    }
    if (out) *out = QString::fromUtf8(p->readAllStandardOutput());
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

qint64 TestCompositor::spawn(const QString& program, const QStringList& args) {
    const QString name =
        QStringLiteral("client-%1-%2").arg(++d->logCount).arg(QFileInfo(program).fileName());
    auto p = d->launch(name, program, args, environment(), false);
    if (!p) return 0;
    const qint64 pid = p->processId();
    d->spawned[pid] = {name, std::move(p)};
    return pid;
}

void TestCompositor::stopSpawned(qint64 pid) {
    auto it = d->spawned.find(pid);
    if (it == d->spawned.end()) return;
    stopChild(it->second);
    d->spawned.erase(it);
}

qint64 TestCompositor::openWindow(const QString& appId, const QString& title) {
    const QString name = QStringLiteral("window-%1").arg(++d->logCount);
    auto p = d->launch(name, testWindowProgram(),
                       {QStringLiteral("--app-id"), appId, QStringLiteral("--title"), title},
                       environment(), true);
    if (!p) return 0;
    QProcess* proc = p.get();
    const qint64 pid = proc->processId();
    d->spawned[pid] = {name, std::move(p)};
    QDeadlineTimer deadline(d->opt.timeoutMs);
    QByteArray got;
    while (!got.contains('\n') && !deadline.hasExpired() && proc->state() == QProcess::Running) {
        if (proc->waitForReadyRead(100)) got += proc->readAllStandardOutput();
    }
    if (!got.startsWith("shown ")) {
        stopSpawned(pid);
        return 0;
    }
    return pid;
}

bool TestCompositor::setWindowTitle(qint64 pid, const QString& title) {
    auto it = d->spawned.find(pid);
    if (it == d->spawned.end() || it->second.proc->state() != QProcess::Running) return false;
    QProcess& p = *it->second.proc;
    p.write(QByteArrayLiteral("title ") + title.toUtf8() + '\n');
    return p.waitForBytesWritten(5000) || p.bytesToWrite() == 0;
}

void TestCompositor::closeWindow(qint64 pid) {
    auto it = d->spawned.find(pid);
    if (it == d->spawned.end()) return;
    QProcess& p = *it->second.proc;
    if (p.state() == QProcess::Running) {
        p.write("quit\n");
        p.waitForBytesWritten(2000);
        p.waitForFinished(5000);
    }
    stopSpawned(pid);
}

void TestCompositor::killCompositor() {
    if (!d->compositor.proc || d->compositor.proc->state() == QProcess::NotRunning) return;
    const pid_t pid = pid_t(d->compositor.proc->processId());
    ::kill(-pid, SIGKILL);
    d->compositor.proc->waitForFinished(5000);
}

bool TestCompositor::restartCompositor() {
    killCompositor();
    d->compositor = {};
    d->error.clear();
    d->display.clear();
    // A killed compositor leaves its sockets behind; the new one makes them afresh.
    if (!d->swaySock().isEmpty()) QFile::remove(d->swaySock());
    return d->startCompositor();
}

}  // namespace corva::test
