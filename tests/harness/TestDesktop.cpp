#include "TestDesktop.h"

#include <xcb/xcb.h>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace corva::test {

namespace {

// Polls `ready` every 20 ms until it holds or the time is up.
bool waitFor(const std::function<bool()>& ready, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (ready()) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
}

QString readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// Reads one line from a child's stdout (the -displayfd number, the bus address).
QString readLine(QProcess& p, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QByteArray got;
    while (!deadline.hasExpired()) {
        if (p.canReadLine() || p.waitForReadyRead(50)) {
            got += p.readLine();
            if (got.endsWith('\n')) return QString::fromUtf8(got).trimmed();
        }
        if (p.state() == QProcess::NotRunning) break;
    }
    return {};
}

// A process that has exited but is not reaped yet (a zombie) counts as gone.
bool pidAlive(pid_t pid) {
    const QString stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty()) return false;
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    const QString state = stat.mid(close + 2, 1);
    return state != QLatin1String("Z") && state != QLatin1String("X");
}

// Processes a bus daemon started on request: dbus-daemon gives them DBUS_STARTER_ADDRESS,
// which names the bus socket inside our own folder and no other desktop's.
std::vector<pid_t> activatedBy(const QString& socketDir) {
    std::vector<pid_t> pids;
    const QByteArray needle = "DBUS_STARTER_ADDRESS=unix:path=" + socketDir.toUtf8() + '/';
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool isPid = false;
        const pid_t pid = e.toInt(&isPid);
        if (!isPid || pid == getpid()) continue;
        QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> vars = f.readAll().split('\0');
        for (const QByteArray& v : vars)
            if (v.startsWith(needle)) {
                pids.push_back(pid);
                break;
            }
    }
    return pids;
}

void stopForeign(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (!waitFor([pid] { return !pidAlive(pid); }, 3000)) ::kill(pid, SIGKILL);
}

// A test that crashes must not leave its X server and buses behind: every child gets SIGTERM
// when the thread that started it (the test's main thread) dies.
std::unique_ptr<QProcess> newProcess() {
    auto p = std::make_unique<QProcess>();
    p->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return p;
}

struct Child {
    QString name;
    std::unique_ptr<QProcess> proc;
};

void stopChild(Child& c) {
    if (!c.proc || c.proc->state() == QProcess::NotRunning) return;
    c.proc->terminate();
    if (!c.proc->waitForFinished(3000)) {
        c.proc->kill();
        c.proc->waitForFinished(2000);
    }
}

bool nameOwned(const QString& busAddress, const QString& service) {
    const QString conn = QStringLiteral("corva-test-probe-") + QUuid::createUuid().toString();
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, conn);
        if (bus.isConnected() && bus.interface())
            owned = bus.interface()->isServiceRegistered(service).value();
    }
    QDBusConnection::disconnectFromBus(conn);
    return owned;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// One short-lived connection per question, so that nothing outlives a server restart.
bool withDisplay(const QString& display,
                 const std::function<bool(xcb_connection_t*, xcb_window_t)>& ask) {
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool result = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        result = screen && ask(c, screen->root);
    }
    xcb_disconnect(c);
    return result;
}

bool wmReady(const QString& display) {
    return withDisplay(display, [](xcb_connection_t* c, xcb_window_t root) {
        const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool ok = r && xcb_get_property_value_length(r) == 4;
        free(r);
        return ok;
    });
}

// openbox sets _NET_SUPPORTING_WM_CHECK before it has finished starting, and a window mapped
// in that gap is never managed. Ready means: a window mapped now gets WM_STATE.
bool wmManagesWindows(const QString& display, int timeoutMs) {
    return withDisplay(display, [timeoutMs](xcb_connection_t* c, xcb_window_t root) {
        const xcb_atom_t wmState = atom(c, "WM_STATE");
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const xcb_window_t w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(c, w);
            bool managed = false;
            for (int i = 0; i < 25 && !managed; ++i) {
                xcb_get_property_reply_t* r = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, w, wmState, XCB_ATOM_ANY, 0, 1), nullptr);
                managed = r && r->type != XCB_ATOM_NONE;
                free(r);
                if (!managed) QThread::msleep(20);
            }
            xcb_destroy_window(c, w);
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (managed) return true;
        }
        return false;
    });
}

bool selectionOwned(const QString& display, const char* selection) {
    return withDisplay(display, [selection](xcb_connection_t* c, xcb_window_t) {
        const xcb_atom_t a = atom(c, selection);
        xcb_get_selection_owner_reply_t* r =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a), nullptr);
        const bool ok = r && r->owner != XCB_WINDOW_NONE;
        free(r);
        return ok;
    });
}

const char* const kPython = "/usr/bin/python3";  // Debian's: sees python3-dbus, -gi, -xlib

}  // namespace

QString TestDesktop::harnessDir() {
    return QStringLiteral(CORVA_HARNESS_DIR);
}

// ---------------------------------------------------------------------------------------------

struct TestDesktop::Impl {
    Options opt;
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/corva-desk-XXXXXX")};
    QString error;
    int displayNum = -1;
    // While the X server is down between killXServer() and restartXServer(): the display's
    // abstract socket, bound here so that a server another test starts meanwhile (Xvfb
    // -displayfd takes the first number it can bind) does not take the number.
    int displayHold = -1;
    QString busAddress;
    std::vector<Child> children;  // in start order
    int spawnCount = 0;

    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    QString display() const {
        return displayNum < 0 ? QString() : QStringLiteral(":%1").arg(displayNum);
    }

    // The environment the desktop's own daemons run in: private XDG folders, no session of
    // the user's leaking in.
    QProcessEnvironment daemonEnv() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP",
                              "WAYLAND_DISPLAY", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        if (displayNum >= 0) env.insert(QStringLiteral("DISPLAY"), display());
        if (!busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }

    QProcess* start(const QString& name, const QString& program, const QStringList& args,
                    bool readStdout) {
        auto p = newProcess();
        p->setProcessEnvironment(daemonEnv());
        p->setWorkingDirectory(dir.path());
        p->setStandardErrorFile(path(QStringLiteral("logs/%1.log").arg(name)), QIODevice::Append);
        if (!readStdout)
            p->setStandardOutputFile(path(QStringLiteral("logs/%1.log").arg(name)),
                                     QIODevice::Append);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(program, args);
        if (!p->waitForStarted(opt.timeoutMs)) {
            error = QStringLiteral("%1 did not start: %2").arg(name, p->errorString());
            return nullptr;
        }
        QProcess* raw = p.get();
        children.push_back({name, std::move(p)});
        return raw;
    }

    bool fail(const QString& what) {
        if (error.isEmpty())
            error = what + QStringLiteral(" (logs in ") + path(QStringLiteral("logs")) +
                    QLatin1Char(')');
        return false;
    }

    // The display's abstract socket, bound (not listened on): a server cannot take the number
    // while it is held. -1 when it is taken.
    static int bindDisplaySocket(int number) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(number);
        memcpy(a.sun_path + 1, name.constData(), size_t(name.size()));
        if (bind(fd, reinterpret_cast<sockaddr*>(&a),
                 socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()))) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    bool holdDisplay() {
        releaseDisplay();
        displayHold = bindDisplaySocket(displayNum);
        return displayHold >= 0;
    }
    void releaseDisplay() {
        if (displayHold >= 0) ::close(displayHold);
        displayHold = -1;
    }

    // Xvfb on `number`; it prints the number once it is ready and exits at once if the
    // display is taken, so a display that answers is then this server, not another.
    bool startXOn(int number) {
        QStringList args{QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"),
                         QStringLiteral("1")};
        args << QStringLiteral("-screen") << QStringLiteral("0") << opt.screen
             << QStringLiteral("-nolisten") << QStringLiteral("tcp") << QStringLiteral("-noreset")
             << opt.serverArgs;
        QProcess* x = start(QStringLiteral("Xvfb"), QStringLiteral("Xvfb"), args, true);
        if (!x) return false;
        bool okNum = false;
        if (readLine(*x, opt.timeoutMs).toInt(&okNum) != number || !okNum) return false;
        const QString disp = QStringLiteral(":%1").arg(number);
        return waitFor([&] { return withDisplay(disp, [](auto, auto) { return true; }); },
                       opt.timeoutMs);
    }

    // Without a number: one far above those that Xvfb -displayfd hands out (the lowest free
    // one), picked at random and seen free first, so that a test that kills its server and
    // starts it again finds the number still its own: other tests' servers do not come near
    // it, and a shell rig's take the low ones.
    bool startX(int number) {
        if (number >= 0) {
            if (startXOn(number)) return true;
            return fail(QStringLiteral("Xvfb could not take :%1 again").arg(number));
        }
        for (int attempt = 0; attempt < 40; ++attempt) {
            const int n = 600 + int(QRandomGenerator::global()->bounded(400));
            const int probe = bindDisplaySocket(n);
            if (probe < 0) continue;
            ::close(probe);
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            if (startXOn(n)) {
                displayNum = n;
                return true;
            }
            stopName(QStringLiteral("Xvfb"));  // this attempt's, if it still runs
        }
        return fail(QStringLiteral("no free X display number for Xvfb"));
    }

    bool startBus() {
        QProcess* bus = start(
            QStringLiteral("dbus-daemon"), QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
             QStringLiteral("--address=unix:path=") + path(QStringLiteral("bus")),
             QStringLiteral("--print-address=1")},
            true);
        if (!bus) return false;
        busAddress = readLine(*bus, opt.timeoutMs);
        if (!busAddress.startsWith(QLatin1String("unix:")))
            return fail(QStringLiteral("dbus-daemon printed no address"));
        return true;
    }

    bool startWm() {
        if (!opt.windowManager) return true;
        if (!start(QStringLiteral("openbox"), QStringLiteral("openbox"),
                   {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
                    QStringLiteral("/etc/xdg/openbox/rc.xml")},
                   false))
            return false;
        const QString disp = display();
        if (!waitFor([&] { return wmReady(disp); }, opt.timeoutMs) ||
            !wmManagesWindows(disp, opt.timeoutMs))
            return fail(QStringLiteral("openbox did not take over %1").arg(disp));
        return true;
    }

    bool startTray() {
        const QString disp = display();
        auto trayOwned = [&] { return selectionOwned(disp, "_NET_SYSTEM_TRAY_S0"); };
        auto watcherOwned = [&] {
            return nameOwned(busAddress, QStringLiteral("org.kde.StatusNotifierWatcher"));
        };
        switch (opt.tray) {
            case Tray::None:
                return true;
            case Tray::Tint2: {
                QString rc = harnessDir() + QStringLiteral("/tint2rc");
                if (!opt.panelColor.isEmpty()) {
                    // The panel's background is the file's first background_color.
                    QFile in(rc);
                    in.open(QIODevice::ReadOnly);
                    QString text = QString::fromUtf8(in.readAll());
                    text.replace(QStringLiteral("background_color = #303030 100"),
                                 QStringLiteral("background_color = ") + opt.panelColor +
                                     QStringLiteral(" 100"));
                    rc = path(QStringLiteral("tint2rc"));
                    QFile out(rc);
                    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
                        return fail(QStringLiteral("cannot write ") + rc);
                }
                if (!start(QStringLiteral("tint2"), QStringLiteral("tint2"),
                           {QStringLiteral("-c"), rc}, false))
                    return false;
            }
                if (!waitFor(trayOwned, opt.timeoutMs))
                    return fail(QStringLiteral("tint2 did not take the tray selection"));
                return true;
            case Tray::Sni:
                if (!start(QStringLiteral("tray"), QString::fromLatin1(kPython),
                           {QStringLiteral("-u"), harnessDir() + QStringLiteral("/sni-watcher.py")},
                           false))
                    return false;
                if (!waitFor(watcherOwned, opt.timeoutMs))
                    return fail(QStringLiteral("sni-watcher.py did not own its bus name"));
                return true;
            case Tray::Xfce4Panel: {
                QProcess cfg;
                cfg.execute(harnessDir() + QStringLiteral("/xfce-panel-config.sh"),
                            {path(QStringLiteral("config")), opt.panelColor});
                if (!start(QStringLiteral("tray"), QStringLiteral("xfce4-panel"),
                           {QStringLiteral("--disable-wm-check")}, false))
                    return false;
                if (!waitFor(trayOwned, opt.timeoutMs) || !waitFor(watcherOwned, opt.timeoutMs))
                    return fail(QStringLiteral("xfce4-panel did not set up its tray"));
                return true;
            }
        }
        return true;
    }

    void stopName(const QString& name) {
        for (Child& c : children)
            if (c.name == name) stopChild(c);
    }

    void stopAll() {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (it->name == QLatin1String("dbus-daemon"))
                for (pid_t pid : activatedBy(dir.path())) stopForeign(pid);
            stopChild(*it);
        }
        children.clear();
    }
};

TestDesktop::TestDesktop() : TestDesktop(Options{}) {}

TestDesktop::TestDesktop(const Options& options) : d(std::make_unique<Impl>()) {
    d->opt = options;
    if (!d->dir.isValid()) {
        d->error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    for (const char* sub : {"logs", "runtime", "config", "cache"})
        QDir(d->dir.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(d->path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Bus after X so that the services it activates inherit DISPLAY.
    const bool up = d->startX(-1) && d->startBus() && d->startWm() && d->startTray();
    if (!up) d->stopAll();
}

TestDesktop::~TestDesktop() {
    d->stopAll();
    d->releaseDisplay();
}

bool TestDesktop::ok() const {
    return d->error.isEmpty();
}
QString TestDesktop::error() const {
    return d->error;
}
QString TestDesktop::display() const {
    return d->display();
}
int TestDesktop::displayNumber() const {
    return d->displayNum;
}
QString TestDesktop::busAddress() const {
    return d->busAddress;
}
QString TestDesktop::runtimeDir() const {
    return d->path(QStringLiteral("runtime"));
}
QString TestDesktop::logDir() const {
    return d->path(QStringLiteral("logs"));
}

QProcessEnvironment TestDesktop::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.insert(QStringLiteral("DISPLAY"), display());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), d->busAddress);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    return env;
}

void TestDesktop::applyToThisProcess() const {
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", "x11");
    qputenv("DISPLAY", display().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", d->busAddress.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
}

int TestDesktop::run(const QString& program, const QStringList& args, QString* out,
                     int timeoutMs) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs)) return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

qint64 TestDesktop::spawn(const QString& program, const QStringList& args) {
    auto p = newProcess();
    p->setProcessEnvironment(environment());
    const QString log = d->path(QStringLiteral("logs/spawn-%1.log").arg(++d->spawnCount));
    p->setStandardOutputFile(log);
    p->setStandardErrorFile(log, QIODevice::Append);
    p->setStandardInputFile(QProcess::nullDevice());
    p->start(program, args);
    if (!p->waitForStarted(d->opt.timeoutMs)) return 0;
    const qint64 pid = p->processId();
    d->children.push_back({QStringLiteral("spawn"), std::move(p)});
    return pid;
}

void TestDesktop::stopSpawned(qint64 pid) {
    for (Child& c : d->children)
        if (c.name == QLatin1String("spawn") && c.proc && c.proc->processId() == pid) stopChild(c);
}

bool TestDesktop::screenshot(const QString& path) const {
    return run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path},
               nullptr, 30000) == 0;
}

QString TestDesktop::trayHostOutput() const {
    return readFile(d->path(QStringLiteral("logs/tray.log")));
}

void TestDesktop::killXServer() {
    // The clients die with the server; stop them first so that none lingers half-connected.
    // A StatusNotifierWatcher lives on the bus only and survives the display.
    if (d->opt.tray != Tray::Sni) d->stopName(QStringLiteral("tray"));
    for (const char* name : {"tint2", "openbox", "Xvfb"}) d->stopName(QString::fromLatin1(name));
    std::erase_if(d->children, [](const Child& c) {
        return c.name != QLatin1String("dbus-daemon") && c.name != QLatin1String("spawn") &&
               (!c.proc || c.proc->state() == QProcess::NotRunning);
    });
    if (d->displayNum >= 0 && d->displayHold < 0) d->holdDisplay();
}

bool TestDesktop::restartXServer() {
    if (d->displayNum < 0) return false;
    killXServer();
    d->error.clear();
    // A server that was killed hard leaves its lock behind; Xvfb refuses the display then.
    const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(d->displayNum);
    if (QFile::exists(lock)) {
        const pid_t owner = readFile(lock).trimmed().toInt();
        if (owner > 0 && !pidAlive(owner)) {
            QFile::remove(lock);
            QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(d->displayNum));
        }
    }
    d->releaseDisplay();
    return d->startX(d->displayNum) && d->startWm() && (d->opt.tray == Tray::Sni || d->startTray());
}

// ---------------------------------------------------------------------------------------------

struct PolkitRig::Impl {
    Options opt;
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/corva-polkit-XXXXXX")};
    QString error;
    QString address;
    std::vector<Child> children;
    Child agent;
    QString agentLog;
    QStringList installed;  // action files this rig put there
    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        return e;
    }

    bool fail(const QString& what) {
        if (error.isEmpty())
            error = what + QStringLiteral("; polkitd said: ") +
                    readFile(path(QStringLiteral("polkitd.log"))).right(2000);
        return false;
    }

    // Each rig installs its own copies under names of its own, so rigs running side by side
    // never remove each other's files; polkitd reads every *.policy there at start.
    bool installActions() {
        const QString actions = QStringLiteral("/usr/share/polkit-1/actions/");
        for (const QString& file : opt.actionFiles) {
            QFile src(file);
            if (!src.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read action file ") + file);
            const QByteArray content = src.readAll();
            const QString dest = actions + QFileInfo(file).completeBaseName() +
                                 QStringLiteral(".corva-test-%1-%2.policy")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(installed.size());
            QFile dst(dest);
            if (!dst.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return fail(QStringLiteral("cannot install ") + dest + QStringLiteral(" (root?)"));
            installed << dest;
            if (dst.write(content) != content.size())
                return fail(QStringLiteral("cannot install ") + dest);
        }
        return true;
    }

    void uninstallActions() {
        for (const QString& f : std::as_const(installed)) QFile::remove(f);
        installed.clear();
    }

    bool startUp() {
        QString conf =
            readFile(TestDesktop::harnessDir() + QStringLiteral("/polkit/system-bus.conf.in"));
        if (conf.isEmpty()) return fail(QStringLiteral("polkit/system-bus.conf.in is missing"));
        conf.replace(QStringLiteral("@SOCKET@"), path(QStringLiteral("system_bus_socket")));
        QFile cf(path(QStringLiteral("system-bus.conf")));
        if (!cf.open(QIODevice::WriteOnly) || cf.write(conf.toUtf8()) < 0)
            return fail(QStringLiteral("cannot write the bus configuration"));
        cf.close();
        if (!installActions()) return false;

        auto bus = newProcess();
        bus->setStandardErrorFile(path(QStringLiteral("dbus-daemon.log")));
        bus->setStandardInputFile(QProcess::nullDevice());
        bus->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + cf.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!bus->waitForStarted(opt.timeoutMs))
            return fail(QStringLiteral("the system bus did not start"));
        address = readLine(*bus, opt.timeoutMs);
        children.push_back({QStringLiteral("dbus-daemon"), std::move(bus)});
        if (!address.startsWith(QLatin1String("unix:")))
            return fail(QStringLiteral("the system bus printed no address"));

        auto pk = newProcess();
        pk->setProcessEnvironment(env());
        pk->setStandardOutputFile(path(QStringLiteral("polkitd.log")));
        pk->setStandardErrorFile(path(QStringLiteral("polkitd.log")), QIODevice::Append);
        pk->setStandardInputFile(QProcess::nullDevice());
        pk->start(QStringLiteral("/usr/lib/polkit-1/polkitd"), {QStringLiteral("--no-debug")});
        if (!pk->waitForStarted(opt.timeoutMs))
            return fail(QStringLiteral("polkitd did not start: ") + pk->errorString());
        children.push_back({QStringLiteral("polkitd"), std::move(pk)});
        if (!waitFor(
                [&] { return nameOwned(address, QStringLiteral("org.freedesktop.PolicyKit1")); },
                opt.timeoutMs))
            return fail(QStringLiteral("polkitd did not own org.freedesktop.PolicyKit1"));
        return true;
    }

    void stopAll() {
        stopChild(agent);
        agent.proc.reset();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stopChild(*it);
        children.clear();
        uninstallActions();
    }
};

PolkitRig::PolkitRig() : PolkitRig(Options{}) {}

PolkitRig::PolkitRig(const Options& options) : d(std::make_unique<Impl>()) {
    d->opt = options;
    if (!d->dir.isValid()) {
        d->error = QStringLiteral("cannot create a temporary folder");
        return;
    }
    // polkitd drops to its own user before it connects: it must reach the bus socket.
    QFile::setPermissions(d->dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup);
    if (!d->startUp()) d->stopAll();
}

PolkitRig::~PolkitRig() {
    d->stopAll();
}

bool PolkitRig::ok() const {
    return d->error.isEmpty();
}
QString PolkitRig::error() const {
    return d->error;
}
QString PolkitRig::systemBusAddress() const {
    return d->address;
}

QProcessEnvironment PolkitRig::environment(const QProcessEnvironment& base) const {
    QProcessEnvironment e = base;
    e.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), d->address);
    return e;
}

void PolkitRig::applyToThisProcess() const {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", d->address.toLocal8Bit());
}

bool PolkitRig::startAgent(qint64 pid, Agent mode, const QString& locale) {
    stopAgent();
    if (!ok()) return false;
    d->agentLog = d->path(QStringLiteral("agent-%1.log").arg(pid));
    QFile::remove(d->agentLog);
    auto p = newProcess();
    p->setProcessEnvironment(d->env());
    p->setStandardOutputFile(d->agentLog);
    p->setStandardErrorFile(d->agentLog, QIODevice::Append);
    p->setStandardInputFile(QProcess::nullDevice());
    p->start(
        QString::fromLatin1(kPython),
        {QStringLiteral("-u"), TestDesktop::harnessDir() + QStringLiteral("/polkit/test-agent.py"),
         QString::number(pid),
         mode == Agent::Accept ? QStringLiteral("accept") : QStringLiteral("cancel"), locale});
    if (!p->waitForStarted(d->opt.timeoutMs)) return false;
    QProcess* raw = p.get();
    d->agent = {QStringLiteral("agent"), std::move(p)};
    return waitFor(
               [&] {
                   return readFile(d->agentLog).contains(QLatin1String("registered for")) ||
                          raw->state() == QProcess::NotRunning;
               },
               d->opt.timeoutMs) &&
           raw->state() != QProcess::NotRunning;
}

void PolkitRig::stopAgent() {
    stopChild(d->agent);
    d->agent.proc.reset();
}

QString PolkitRig::agentOutput() const {
    return d->agentLog.isEmpty() ? QString() : readFile(d->agentLog);
}

}  // namespace corva::test
