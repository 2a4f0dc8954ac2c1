// The X11 probes against a real X server (Xvfb + openbox from the test desktop): windows the
// test creates with chosen properties, real xterms, idle time, the lock sources, a window that
// vanishes, and an X server that goes away and comes back.
#include <xcb/xcb.h>

#include <poll.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QtTest>
#include <memory>
#include <optional>

#include "TestDesktop.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/LinuxWindowAccess.h"
#include "platform/linux/ScreenLock.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11IdleMonitor.h"
#include "platform/linux/XcbConnection.h"

using namespace corva;
using corva::test::TestDesktop;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}

// The test's own client: creates windows with exactly the properties a case needs.
class Client {
  public:
    explicit Client(const QString& display)
        : c_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
        if (!xcb_connection_has_error(c_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Client() { xcb_disconnect(c_); }
    bool ok() const { return root_ != 0; }
    xcb_window_t root() const { return root_; }
    xcb_connection_t* conn() const { return c_; }

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name),
                                        nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    xcb_window_t create(xcb_window_t parent = 0) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent ? parent : root_, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return w;
    }

    void setBytes(xcb_window_t w, const char* prop, const char* type, const QByteArray& value) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(prop), atom(type), 8,
                            uint32_t(value.size()), value.constData());
    }
    void setCardinals(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                      const QList<uint32_t>& values) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, prop, type, 32, uint32_t(values.size()),
                            values.constData());
    }
    void remove(xcb_window_t w, const char* prop) { xcb_delete_property(c_, w, atom(prop)); }
    void map(xcb_window_t w) { xcb_map_window(c_, w); }
    void destroy(xcb_window_t w) { xcb_destroy_window(c_, w); }
    void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    // The root's _NET_ACTIVE_WINDOW, 0 when it names none.
    xcb_window_t activeWindow() {
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        const xcb_window_t w = r && xcb_get_property_value_length(r) >= 4
                                   ? *static_cast<xcb_window_t*>(xcb_get_property_value(r))
                                   : 0;
        free(r);
        return w;
    }

    // True once a window manager manages `w` (it sets WM_STATE then).
    bool managed(xcb_window_t w) {
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, atom("WM_STATE"), XCB_ATOM_ANY, 0, 2), nullptr);
        const bool ok = r && r->type != XCB_ATOM_NONE;
        free(r);
        return ok;
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

struct Props {
    QByteArray wmClass;  // "instance\0class\0"
    QByteArray gtkId, kdeFile, netWmName, wmName, wmNameType;
    qint64 netWmPid = 0;
};

}  // namespace

class TestX11Probes : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();

    void applicationIdentity_data();
    void applicationIdentity();
    void titles_data();
    void titles();
    void realXterm();
    void pidFromXResOverridesTheWindowsClaim();
    void pidFromNetWmPidWithoutXRes();
    void withoutWindowManager();
    void stayingAndSwitching();
    void rootNamedAsActiveWindow();
    void entryInstalledWhileInFront();
    void followsChanges_data();
    void followsChanges();
    void pausedConnectionIsDrained();
    void watchedWindowDestroyedWithoutWindowManager();

    void idleGrowsAndResetsOnInput();
    void rootScreensaverStatus();
    void screensaverStatusFollowed();
    void lockSources_data();
    void lockSources();
    void silentSourceIsNotAskedEveryTick();
    void lockFollowsSignals_data();
    void lockFollowsSignals();
    void sourceThatAppearsIsAskedAgain();
    void systemLogind();
    void windowAccess_data();
    void windowAccess();

    void lostXServer();
    void reconnectionWatchesAgain();

  private:
    static int tick(XcbConnection& conn, X11IdleMonitor& idle, X11ActiveWindow& window,
                    std::optional<ActiveWindow::Info>* info);
    xcb_window_t showWindow(Client& x, const Props& p, TestDesktop& desk);
    // The window manager brings `w` to the front; xdotool's exit status.
    static int activate(TestDesktop& desk, xcb_window_t w, QString* out = nullptr);
    std::unique_ptr<QProcess> startLockService(const QStringList& modes);
    void stopLockService(std::unique_ptr<QProcess>& p);
    QString lockLog() const;

    std::unique_ptr<TestDesktop> desk_;
    std::unique_ptr<Client> x_;
    QTemporaryDir data_;
    QTemporaryDir proc_;
    std::unique_ptr<XcbConnection> conn_;
    std::unique_ptr<DesktopEntryIndex> apps_;
    std::unique_ptr<X11ActiveWindow> window_;
    QString lockLog_;
};

void TestX11Probes::initTestCase() {
    desk_ = std::make_unique<TestDesktop>();
    QVERIFY2(desk_->ok(), qPrintable(desk_->error()));
    desk_->applyToThisProcess();
    x_ = std::make_unique<Client>(desk_->display());
    QVERIFY(x_->ok());

    const QByteArray app = "[Desktop Entry]\nType=Application\nExec=true\n";
    writeFile(data_.filePath(QStringLiteral("applications/org.example.Editor.desktop")),
              app + "Name=Text Editor\nName[pt]=Editor de Texto\nName[pt_BR]=Editor de Texto BR\n");
    writeFile(data_.filePath(QStringLiteral("applications/vendor/tool.desktop")),
              app + "Name=Tool\nStartupWMClass=ToolWindow\n");
    writeFile(data_.filePath(QStringLiteral("applications/org.example.Flat.desktop")),
              app + "Name=Flat App\n");
    writeFile(data_.filePath(QStringLiteral("applications/foo_bar.desktop")),
              app + "Name=Foo Bar\n");
    // The agent's own entry, as installed (its Exec does not matter here).
    QFile own(QStringLiteral(CORVA_SOURCE_DIR
                             "/CorvaAgent/shell/tech.veldmark.corvane.agent.desktop.in"));
    QVERIFY(own.open(QIODevice::ReadOnly));
    writeFile(data_.filePath(QStringLiteral("applications/tech.veldmark.corvane.agent.desktop")),
              own.readAll());
    // Thunar's GTK id is org.xfce.Thunar, but Debian installs only thunar.desktop.
    writeFile(data_.filePath(QStringLiteral("applications/thunar.desktop")),
              app + "Name=Thunar File Manager\n");
    conn_ = std::make_unique<XcbConnection>(desk_->display().toLocal8Bit());
    apps_ = std::make_unique<DesktopEntryIndex>(QStringList{data_.path()});
    // An entry is installed and removed in turn below: no interval between the two rescans.
    apps_->setRescanDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(10));
    window_ = std::make_unique<X11ActiveWindow>(*conn_, *apps_, QStringLiteral("pt_BR.UTF-8"));
    window_->setProcRoot(proc_.path());
}

void TestX11Probes::cleanupTestCase() {
    window_.reset();
    conn_.reset();
    x_.reset();
    desk_.reset();
}

xcb_window_t TestX11Probes::showWindow(Client& x, const Props& p, TestDesktop& desk) {
    const xcb_window_t w = x.create();
    if (!p.wmClass.isNull()) x.setBytes(w, "WM_CLASS", "STRING", p.wmClass);
    if (!p.gtkId.isNull()) x.setBytes(w, "_GTK_APPLICATION_ID", "UTF8_STRING", p.gtkId);
    if (!p.kdeFile.isNull()) x.setBytes(w, "_KDE_NET_WM_DESKTOP_FILE", "UTF8_STRING", p.kdeFile);
    if (!p.netWmName.isNull()) x.setBytes(w, "_NET_WM_NAME", "UTF8_STRING", p.netWmName);
    if (!p.wmName.isNull()) x.setBytes(w, "WM_NAME", p.wmNameType.constData(), p.wmName);
    if (p.netWmPid)
        x.setCardinals(w, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, {uint32_t(p.netWmPid)});
    x.map(w);
    x.sync();
    if (!QTest::qWaitFor([&] { return x.managed(w); }, 5000)) {
        qWarning("window %u not managed", w);
        return 0;
    }
    QString out;
    const int rc = activate(desk, w, &out);
    if (rc != 0) {
        qWarning("xdotool windowactivate %u: %d %s", w, rc, qPrintable(out));
        return 0;
    }
    return w;
}

int TestX11Probes::activate(TestDesktop& desk, xcb_window_t w, QString* out) {
    return desk.run(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(w)}, out);
}

void TestX11Probes::applicationIdentity_data() {
    QTest::addColumn<QByteArray>("wmClass");
    QTest::addColumn<QByteArray>("gtkId");
    QTest::addColumn<QByteArray>("kdeFile");
    QTest::addColumn<QString>("procFile");  // below /proc/PID of this process, in the fixture
    QTest::addColumn<QByteArray>("procText");
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QString>("appName");
    const QByteArray none;
    QTest::newRow("GTK application id, localised name")
        << QByteArray("gedit\0Gedit\0", 12) << QByteArray("org.example.Editor") << none << ""
        << none << "org.example.Editor"
        << "Editor de Texto BR";
    QTest::newRow("GTK id wins over the KDE desktop file")
        << QByteArray("a1\0A1\0", 6) << QByteArray("org.example.Editor")
        << QByteArray("vendor-tool") << "" << none << "org.example.Editor"
        << "Editor de Texto BR";
    QTest::newRow("KDE desktop file, .desktop dropped")
        << QByteArray("a2\0A2\0", 6) << none << QByteArray("vendor-tool.desktop") << "" << none
        << "vendor-tool"
        << "Tool";
    QTest::newRow("GTK id without an entry: the class names it")
        << QByteArray("a3\0NoEntry\0", 11) << QByteArray("org.example.Missing") << none << ""
        << none << "org.example.Missing"
        << "NoEntry";
    QTest::newRow("GTK id without an entry: the WM_CLASS entry names it")
        << QByteArray("thunar\0Thunar\0", 14) << QByteArray("org.xfce.Thunar") << none << "" << none
        << "thunar"
        << "Thunar File Manager";
    QTest::newRow("KDE desktop file without an entry: StartupWMClass names it")
        << QByteArray("b1\0ToolWindow\0", 14) << none << QByteArray("org.kde.gone") << "" << none
        << "vendor-tool"
        << "Tool";
    QTest::newRow("GTK id without an entry, KDE file with one")
        << QByteArray("b2\0B2\0", 6) << QByteArray("org.example.Missing")
        << QByteArray("vendor-tool") << "" << none << "vendor-tool"
        << "Tool";
    QTest::newRow("the agent's own windows") << QByteArray("corva-agent\0Corvane\0", 20) << none
                                             << none << "" << none << "tech.veldmark.corvane.agent"
                                             << "Corvane";
    QTest::newRow("Flatpak sandbox")
        << QByteArray("a4\0A4\0", 6) << none << none << "root/.flatpak-info"
        << QByteArray("[Application]\nname=org.example.Flat\n") << "org.example.Flat"
        << "Flat App";
    QTest::newRow("Snap sandbox")
        << QByteArray("a5\0A5\0", 6) << none << none << "cgroup"
        << QByteArray("0::/user.slice/snap.foo.bar.0c7a1b2e-3d4f-4a5b-8c9d-0e1f2a3b4c5d.scope\n")
        << "foo_bar"
        << "Foo Bar";
    QTest::newRow("StartupWMClass = instance, any case")
        << QByteArray("toolwindow\0Other\0", 17) << none << none << "" << none << "vendor-tool"
        << "Tool";
    QTest::newRow("StartupWMClass = class")
        << QByteArray("x6\0ToolWindow\0", 14) << none << none << "" << none << "vendor-tool"
        << "Tool";
    QTest::newRow("file name = class, any case")
        << QByteArray("x7\0ORG.EXAMPLE.EDITOR\0", 22) << none << none << "" << none
        << "org.example.Editor"
        << "Editor de Texto BR";
    QTest::newRow("no entry: the class as it stands")
        << QByteArray("x8\0Some-App\0", 12) << none << none << "" << none << "Some-App"
        << "Some-App";
    // WM_CLASS of one string (no NUL), or an empty class: the instance is all there is.
    QTest::newRow("instance only, no entry: the instance as it stands")
        << QByteArray("deltaonly") << none << none << "" << none << "deltaonly"
        << "deltaonly";
    QTest::newRow("instance and an empty class, no entry")
        << QByteArray("deltaonly\0\0", 11) << none << none << "" << none << "deltaonly"
        << "deltaonly";
    QTest::newRow("instance only, its entry by file name")
        << QByteArray("thunar") << none << none << "" << none << "thunar"
        << "Thunar File Manager";
    QTest::newRow("nothing at all") << none << none << none << "" << none << "unknown"
                                    << "unknown";
}

void TestX11Probes::applicationIdentity() {
    QFETCH(QByteArray, wmClass);
    QFETCH(QByteArray, gtkId);
    QFETCH(QByteArray, kdeFile);
    QFETCH(QString, procFile);
    QFETCH(QByteArray, procText);
    QFETCH(QString, bundleID);
    QFETCH(QString, appName);
    const QString mine = proc_.filePath(QString::number(QCoreApplication::applicationPid()));
    QDir(mine).removeRecursively();
    if (!procFile.isEmpty()) writeFile(mine + QLatin1Char('/') + procFile, procText);

    Props p;
    p.wmClass = wmClass;
    p.gtkId = gtkId;
    p.kdeFile = kdeFile;
    p.netWmName = "window";
    const xcb_window_t w = showWindow(*x_, p, *desk_);
    QVERIFY(w);
    const auto info = window_->current();
    x_->destroy(w);
    x_->sync();
    QVERIFY(info.has_value());
    QCOMPARE(info->bundleID, bundleID);
    QCOMPARE(info->appName, appName);
    QCOMPARE(info->pid, qint32(QCoreApplication::applicationPid()));
    QCOMPARE(info->windowTitle, QStringLiteral("window"));
}

void TestX11Probes::titles_data() {
    QTest::addColumn<QByteArray>("netWmName");
    QTest::addColumn<QByteArray>("wmNameType");
    QTest::addColumn<QByteArray>("wmName");
    QTest::addColumn<QString>("title");
    const QByteArray none;
    QTest::newRow("_NET_WM_NAME: spinner and size")
        << QByteArray(
               "\xe2\xa0\x8b npm run build \xe2\x80\x94 zsh \xe2\x80\x94 80\xc3\x97"
               "24")
        << none << none << QStringLiteral(u"⠋ npm run build — zsh — 80×24");
    QTest::newRow("_NET_WM_NAME wins over WM_NAME")
        << QByteArray("new") << QByteArray("STRING") << QByteArray("old") << "new";
    QTest::newRow("empty _NET_WM_NAME: WM_NAME")
        << QByteArray("") << QByteArray("STRING") << QByteArray("old") << "old";
    QTest::newRow("WM_NAME STRING is Latin-1")
        << none << QByteArray("STRING") << QByteArray("Relat\xf3rio.txt")
        << QStringLiteral(u"Relatório.txt");
    QTest::newRow("WM_NAME UTF8_STRING")
        << none << QByteArray("UTF8_STRING") << QByteArray("Relat\xc3\xb3rio")
        << QStringLiteral(u"Relatório");
    QTest::newRow("WM_NAME COMPOUND_TEXT")
        << none << QByteArray("COMPOUND_TEXT") << QByteArray("\x1b%G\xe2\xa0\x99\x1b%@ caf\xe9")
        << QStringLiteral(u"⠙ café");
    QTest::newRow("WM_NAME of an unknown type")
        << none << QByteArray("INTEGER") << QByteArray("abcd") << "";
    QTest::newRow("no title") << none << none << none << "";
    QTest::newRow("hostile: control characters and quotes kept as they are")
        << QByteArray("a'; DROP TABLE sessions; --\t\x1b[31m") << none << none
        << QStringLiteral("a'; DROP TABLE sessions; --\t\x1b[31m");
}

void TestX11Probes::titles() {
    QFETCH(QByteArray, netWmName);
    QFETCH(QByteArray, wmNameType);
    QFETCH(QByteArray, wmName);
    QFETCH(QString, title);
    Props p;
    p.wmClass = QByteArray("titles\0Titles\0", 14);
    p.netWmName = netWmName;
    p.wmName = wmName;
    p.wmNameType = wmNameType;
    const xcb_window_t w = showWindow(*x_, p, *desk_);
    QVERIFY(w);
    const auto info = window_->current();
    x_->destroy(w);
    x_->sync();
    QVERIFY(info.has_value());
    QCOMPARE(info->windowTitle, title);
}

void TestX11Probes::realXterm() {
    const QString title = QStringLiteral(u"⠋ Building — café 80×24");
    const qint64 pid =
        desk_->spawn(QStringLiteral("env"), {QStringLiteral("LC_ALL=C.UTF-8"),
                                             QStringLiteral("xterm"), QStringLiteral("-T"), title,
                                             QStringLiteral("-e"), QStringLiteral("sleep 60")});
    QVERIFY(pid);
    QString id;
    QCOMPARE(desk_->run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--sync"),
                         QStringLiteral("--pid"), QString::number(pid)},
                        &id),
             0);
    id = id.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    QCOMPARE(desk_->run(QStringLiteral("xdotool"),
                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}),
             0);
    const auto info = window_->current();
    desk_->stopSpawned(pid);
    QVERIFY(info.has_value());
    QCOMPARE(info->bundleID, QStringLiteral("XTerm"));
    QCOMPARE(info->appName, QStringLiteral("XTerm"));
    QCOMPARE(info->pid, qint32(pid));
    QCOMPARE(info->windowTitle, title);
}

void TestX11Probes::pidFromXResOverridesTheWindowsClaim() {
    Props p;
    p.wmClass = QByteArray("liar\0Liar\0", 10);
    p.netWmPid = 4242;
    const xcb_window_t w = showWindow(*x_, p, *desk_);
    QVERIFY(w);
    const auto info = window_->current();
    x_->destroy(w);
    QVERIFY(info.has_value());
    QCOMPARE(info->pid, qint32(QCoreApplication::applicationPid()));
}

void TestX11Probes::pidFromNetWmPidWithoutXRes() {
    TestDesktop desk({.serverArgs = {QStringLiteral("-extension"), QStringLiteral("X-Resource")}});
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    XcbConnection conn(desk.display().toLocal8Bit());
    QVERIFY(conn.get());
    QVERIFY(!conn.hasXRes());
    X11ActiveWindow window(conn, *apps_, QStringLiteral("C"));
    Client x(desk.display());
    Props p;
    p.wmClass = QByteArray("named\0Named\0", 12);
    p.netWmPid = 4242;
    QVERIFY(showWindow(x, p, desk));
    auto info = window.current();
    QVERIFY(info.has_value());
    QCOMPARE(info->pid, 4242);
    QCOMPARE(info->bundleID, QStringLiteral("Named"));

    p.wmClass = QByteArray("nopid\0NoPid\0", 12);
    p.netWmPid = 0;
    QVERIFY(showWindow(x, p, desk));
    info = window.current();
    QVERIFY(info.has_value());
    QCOMPARE(info->pid, 0);
}

void TestX11Probes::withoutWindowManager() {
    TestDesktop desk({.windowManager = false});
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    XcbConnection conn(desk.display().toLocal8Bit());
    X11ActiveWindow window(conn, *apps_, QStringLiteral("C"));
    Client x(desk.display());
    QVERIFY(x.ok());

    // Nothing focused, nothing active.
    QVERIFY(!window.current().has_value());

    // The focus inside a client: walked up to the window that carries WM_STATE.
    const xcb_window_t top = x.create();
    const xcb_window_t inner = x.create(top);
    x.setBytes(top, "WM_CLASS", "STRING", QByteArray("top\0Top\0", 8));
    x.setBytes(top, "_NET_WM_NAME", "UTF8_STRING", "the client");
    x.setCardinals(top, x.atom("WM_STATE"), x.atom("WM_STATE"), {1, 0});
    x.map(top);
    x.map(inner);
    x.sync();
    xcb_set_input_focus(x.conn(), XCB_INPUT_FOCUS_PARENT, inner, XCB_CURRENT_TIME);
    x.sync();
    auto info = window.current();
    QVERIFY(info.has_value());
    QCOMPARE(info->bundleID, QStringLiteral("Top"));
    QCOMPARE(info->windowTitle, QStringLiteral("the client"));

    // Focus on a window that belongs to no client.
    const xcb_window_t stray = x.create();
    x.map(stray);
    x.sync();
    xcb_set_input_focus(x.conn(), XCB_INPUT_FOCUS_PARENT, stray, XCB_CURRENT_TIME);
    x.sync();
    QVERIFY(!window.current().has_value());

    // _NET_ACTIVE_WINDOW still names a window that has gone: absent, and the connection
    // stays usable.
    const xcb_window_t gone = x.create();
    x.setCardinals(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, {gone});
    x.destroy(gone);
    x.sync();
    QVERIFY(!window.current().has_value());
    x.setCardinals(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, {top});
    x.sync();
    info = window.current();
    QVERIFY(info.has_value());
    QCOMPARE(info->bundleID, QStringLiteral("Top"));
}

// The window's requests ride with the root batch for the window read last time: changes made
// while the user stays in it must still show at once, and a switch must give the new window.
void TestX11Probes::stayingAndSwitching() {
    Props pa, pb;
    pa.wmClass = QByteArray("stay\0Stay\0", 10);
    pa.netWmName = "first";
    pb.wmClass = QByteArray("other\0Other\0", 12);
    pb.netWmName = "second window";
    const xcb_window_t b = showWindow(*x_, pb, *desk_);
    const xcb_window_t a = showWindow(*x_, pa, *desk_);
    QVERIFY(a && b);
    auto info = window_->current();
    QVERIFY(info.has_value());
    QCOMPARE(info->windowTitle, QStringLiteral("first"));
    for (int i = 0; i < 3; ++i) {
        const QByteArray title = "edited " + QByteArray::number(i);
        x_->setBytes(a, "_NET_WM_NAME", "UTF8_STRING", title);
        x_->setBytes(a, "WM_CLASS", "STRING", i < 2 ? pa.wmClass : QByteArray("late\0Late\0", 10));
        x_->sync();
        info = window_->current();
        QVERIFY(info.has_value());
        QCOMPARE(info->windowTitle, QString::fromLatin1(title));
    }
    QCOMPARE(info->bundleID, QStringLiteral("Late"));

    QCOMPARE(activate(*desk_, b), 0);
    info = window_->current();
    QVERIFY(info.has_value());
    QCOMPARE(info->windowTitle, QStringLiteral("second window"));
    QCOMPARE(info->bundleID, QStringLiteral("Other"));

    // The window read last is destroyed while another comes to the front: its requests fail
    // with BadWindow, which must not disturb the reading of the new one or any later one.
    QCOMPARE(activate(*desk_, a), 0);
    x_->destroy(b);
    x_->sync();
    for (int i = 0; i < 3; ++i) {
        info = window_->current();
        QVERIFY(info.has_value());
        QCOMPARE(info->windowTitle, QStringLiteral("edited 2"));
    }
    x_->destroy(a);
    x_->sync();
}

// Any client may name the root as the active window. It is no application: the reading falls
// back to the focus, and the root stays watched, so later switches and the screen saver's
// status are still followed.
void TestX11Probes::rootNamedAsActiveWindow() {
    X11IdleMonitor idle(*conn_, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    Props pa, pb;
    pa.wmClass = QByteArray("alpha\0Alpha\0", 12);
    pa.netWmName = "alpha window";
    pb.wmClass = QByteArray("beta\0Beta\0", 10);
    pb.netWmName = "beta window";
    const xcb_window_t b = showWindow(*x_, pb, *desk_);
    const xcb_window_t a = showWindow(*x_, pa, *desk_);
    QVERIFY(a && b);
    QCOMPARE(window_->current().value_or(ActiveWindow::Info{}).bundleID, QStringLiteral("Alpha"));

    x_->setCardinals(x_->root(), x_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, {x_->root()});
    x_->sync();
    QCOMPARE(window_->current().value_or(ActiveWindow::Info{}).bundleID, QStringLiteral("Alpha"));

    for (const auto& [w, id] : {std::pair{b, "Beta"}, {a, "Alpha"}, {b, "Beta"}}) {
        QCOMPARE(activate(*desk_, w), 0);
        QCOMPARE(window_->current().value_or(ActiveWindow::Info{}).bundleID,
                 QString::fromLatin1(id));
    }
    // Past the last reading's batch, so that the lock is read in a tick of its own.
    QTest::qWait(100);
    const xcb_atom_t status = x_->atom("_SCREENSAVER_STATUS");
    x_->setCardinals(x_->root(), status, XCB_ATOM_INTEGER, {x_->atom("LOCK"), 0, 0});
    x_->sync();
    const bool locked = idle.screenLocked();
    x_->remove(x_->root(), "_SCREENSAVER_STATUS");
    x_->sync();
    QVERIFY(locked);
    // The same tick's window reading (it shares the lock's batch): still the one in front.
    QCOMPARE(window_->current().value_or(ActiveWindow::Info{}).bundleID, QStringLiteral("Beta"));
    x_->destroy(a);
    x_->destroy(b);
    x_->sync();
}

// An application in front whose desktop entry is installed only now: the next reading uses it,
// although the window stays the same and nothing else about it changes.
void TestX11Probes::entryInstalledWhileInFront() {
    Props p;
    p.wmClass = QByteArray("latecomer\0Latecomer\0", 20);
    p.netWmName = "late entry";
    const xcb_window_t w = showWindow(*x_, p, *desk_);
    QVERIFY(w);
    for (int i = 0; i < 2; ++i) {
        const auto info = window_->current();
        QVERIFY(info.has_value());
        QCOMPARE(info->bundleID, QStringLiteral("Latecomer"));
    }
    const QString file = data_.filePath(QStringLiteral("applications/org.example.Late.desktop"));
    writeFile(file,
              "[Desktop Entry]\nType=Application\nExec=true\nName=Late Comer\n"
              "StartupWMClass=latecomer\n");
    // The folder's watcher tells the index on the event loop, as it does in the agent.
    QTRY_COMPARE(window_->current().value_or(ActiveWindow::Info{}).bundleID,
                 QStringLiteral("org.example.Late"));
    QCOMPARE(window_->current()->appName, QStringLiteral("Late Comer"));
    QFile::remove(file);
    QTRY_COMPARE(window_->current().value_or(ActiveWindow::Info{}).bundleID,
                 QStringLiteral("Latecomer"));
    x_->destroy(w);
    x_->sync();
}

void TestX11Probes::idleGrowsAndResetsOnInput() {
    X11IdleMonitor idle(*conn_, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    QCOMPARE(desk_->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")}),
             0);
    QTRY_VERIFY(idle.idleSeconds() >= 0.4);
    const double before = idle.idleSeconds();
    QCOMPARE(desk_->run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QStringLiteral("50"), QStringLiteral("60")}),
             0);
    QVERIFY2(idle.idleSeconds() < before, qPrintable(QString::number(idle.idleSeconds())));
}

void TestX11Probes::rootScreensaverStatus() {
    X11IdleMonitor idle(*conn_, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    const xcb_atom_t status = x_->atom("_SCREENSAVER_STATUS");
    QVERIFY(!idle.screenLocked());
    x_->setCardinals(x_->root(), status, XCB_ATOM_INTEGER, {x_->atom("LOCK"), 0, 0});
    x_->sync();
    QVERIFY(idle.screenLocked());
    x_->setCardinals(x_->root(), status, XCB_ATOM_INTEGER, {x_->atom("BLANK"), 0, 0});
    x_->sync();
    QVERIFY(!idle.screenLocked());
    x_->remove(x_->root(), "_SCREENSAVER_STATUS");
    x_->sync();
    QVERIFY(!idle.screenLocked());
}

std::unique_ptr<QProcess> TestX11Probes::startLockService(const QStringList& modes) {
    static int n = 0;
    lockLog_ = QDir::temp().filePath(
        QStringLiteral("corva-lock-%1-%2.log").arg(QCoreApplication::applicationPid()).arg(++n));
    QFile::remove(lockLog_);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(desk_->environment());
    p->setStandardOutputFile(lockLog_);
    p->setStandardErrorFile(lockLog_, QIODevice::Append);
    p->start(QStringLiteral("/usr/bin/python3"),
             QStringList{QStringLiteral("-u"),
                         QStringLiteral(CORVA_SOURCE_DIR "/tests/platform/fake-lock-service.py")} +
                 modes);
    if (!p->waitForStarted() ||
        !QTest::qWaitFor([&] { return lockLog().contains(QLatin1String("ready")); }, 10000))
        return nullptr;
    return p;
}

void TestX11Probes::stopLockService(std::unique_ptr<QProcess>& p) {
    if (!p) return;
    p->kill();
    p->waitForFinished();
    p.reset();
    // Its names go with its connection; wait until the bus has dropped them.
    QDBusConnection bus =
        QDBusConnection::connectToBus(desk_->busAddress(), QStringLiteral("check"));
    const bool released = QTest::qWaitFor(
        [&] {
            for (const char* name :
                 {"org.freedesktop.login1", "org.gnome.ScreenSaver", "org.freedesktop.ScreenSaver"})
                if (bus.interface()->isServiceRegistered(QString::fromLatin1(name))) return false;
            return true;
        },
        5000);
    QVERIFY(released);
    QFile::remove(lockLog_);
}

QString TestX11Probes::lockLog() const {
    QFile f(lockLog_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TestX11Probes::lockSources_data() {
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<QByteArray>("rootStatus");  // first item of _SCREENSAVER_STATUS, or none
    QTest::addColumn<bool>("locked");
    QTest::newRow("logind locked") << QStringList{"logind=true"} << QByteArray() << true;
    QTest::newRow("logind answers first")
        << QStringList{"logind=false", "gnome=true", "freedesktop=true"} << QByteArray("LOCK")
        << false;
    QTest::newRow("GNOME screen saver") << QStringList{"gnome=true"} << QByteArray() << true;
    QTest::newRow("GNOME before freedesktop")
        << QStringList{"gnome=false", "freedesktop=true"} << QByteArray() << false;
    QTest::newRow("freedesktop screen saver")
        << QStringList{"freedesktop=true"} << QByteArray() << true;
    QTest::newRow("hung logind falls through")
        << QStringList{"logind=hang", "freedesktop=true"} << QByteArray() << true;
    QTest::newRow("only the root property") << QStringList{} << QByteArray("LOCK") << true;
    QTest::newRow("root property not LOCK") << QStringList{} << QByteArray("BLANK") << false;
    QTest::newRow("nothing answers") << QStringList{} << QByteArray() << false;
}

void TestX11Probes::lockSources() {
    QFETCH(QStringList, modes);
    QFETCH(QByteArray, rootStatus);
    QFETCH(bool, locked);
    std::unique_ptr<QProcess> service;
    if (!modes.isEmpty()) {
        service = startLockService(modes);
        QVERIFY2(service, qPrintable(lockLog()));
    }
    if (!rootStatus.isEmpty())
        x_->setCardinals(x_->root(), x_->atom("_SCREENSAVER_STATUS"), XCB_ATOM_INTEGER,
                         {x_->atom(rootStatus.constData()), 0, 0});
    else
        x_->remove(x_->root(), "_SCREENSAVER_STATUS");
    x_->sync();
    {
        // The session bus stands in for the system bus too: logind's answer is read the same.
        QDBusConnection bus =
            QDBusConnection::connectToBus(desk_->busAddress(), QStringLiteral("lock"));
        // A connection of its own: no reply batched before the root property was set.
        XcbConnection conn(desk_->display().toLocal8Bit());
        ScreenLock lock(conn, bus, bus);
        QCOMPARE(lock.locked(), locked);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lock"));
    x_->remove(x_->root(), "_SCREENSAVER_STATUS");
    x_->sync();
    stopLockService(service);
}

void TestX11Probes::silentSourceIsNotAskedEveryTick() {
    auto service =
        startLockService({QStringLiteral("logind=hang"), QStringLiteral("freedesktop=true")});
    QVERIFY2(service, qPrintable(lockLog()));
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(desk_->busAddress(), QStringLiteral("lock"));
        ScreenLock lock(*conn_, bus, bus);
        for (int i = 0; i < 3; ++i) QVERIFY(lock.locked());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lock"));
    const QString log = lockLog();
    QCOMPARE(log.count(QLatin1String("call logind")), 1);
    // The source that answers is asked once and then followed through its signal.
    QCOMPARE(log.count(QLatin1String("call freedesktop")), 1);
    stopLockService(service);
}

void TestX11Probes::lockFollowsSignals_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("calls");  // logind: asked again once its own session path is known
    QTest::newRow("logind") << "logind" << 2;
    QTest::newRow("GNOME screen saver") << "gnome" << 1;
    QTest::newRow("freedesktop screen saver") << "freedesktop" << 1;
}

void TestX11Probes::lockFollowsSignals() {
    QFETCH(QString, source);
    QFETCH(int, calls);
    auto service = startLockService({source + QStringLiteral("=false")});
    QVERIFY2(service, qPrintable(lockLog()));
    x_->remove(x_->root(), "_SCREENSAVER_STATUS");
    x_->sync();
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(desk_->busAddress(), QStringLiteral("lock"));
        ScreenLock lock(*conn_, bus, bus);
        QVERIFY(!lock.locked());
        const auto set = [&](const char* value) {
            service->write(source.toUtf8() + '=' + value + '\n');
            QTRY_VERIFY(lockLog().contains(QStringLiteral("set %1 %2").arg(source, value)));
        };
        set("true");
        QTRY_VERIFY(lock.locked());
        for (int i = 0; i < 5; ++i) QVERIFY(lock.locked());
        set("false");
        QTRY_VERIFY(!lock.locked());
        set("true");
        QTRY_VERIFY(lock.locked());
        const QString log = lockLog();
        QCOMPARE(log.count(QStringLiteral("call ") + source), calls);
        if (source == QLatin1String("logind"))
            QCOMPARE(log.count(QLatin1String("resolve logind auto")), 1);
        // Gone from the bus: what it said last no longer counts.
        stopLockService(service);
        QTRY_VERIFY(!lock.locked());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lock"));
}

void TestX11Probes::sourceThatAppearsIsAskedAgain() {
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(desk_->busAddress(), QStringLiteral("lock"));
        ScreenLock lock(*conn_, bus, bus);
        QVERIFY(!lock.locked());  // nothing there: every source now waits for a minute
        auto service = startLockService({QStringLiteral("gnome=true")});
        QVERIFY2(service, qPrintable(lockLog()));
        QTRY_VERIFY(lock.locked());
        stopLockService(service);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("lock"));
}

void TestX11Probes::systemLogind() {
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        QSKIP("no system bus on this machine; logind's answer is covered by the stand-in above");
    if (!system.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")))
        QSKIP("logind is not running here; its answer is covered by the stand-in above");
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    const QDBusMessage reply = system.call(get, QDBus::Block, 2000);
    // Outside a login session logind has no "auto" session: the next sources decide.
    const bool expected = reply.type() == QDBusMessage::ReplyMessage &&
                          reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    x_->remove(x_->root(), "_SCREENSAVER_STATUS");
    x_->sync();
    ScreenLock lock(*conn_, system, QDBusConnection(QStringLiteral("none")));
    QCOMPARE(lock.locked(), expected);
}

void TestX11Probes::windowAccess_data() {
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("X11 session") << "x11"
                                 << "" << true << true;
    QTest::newRow("no session type") << ""
                                     << "" << true << true;
    QTest::newRow("Wayland session") << "wayland"
                                     << "" << true << false;
    QTest::newRow("Wayland display set") << "x11"
                                         << "wayland-0" << true << false;
    QTest::newRow("no reachable display") << "x11"
                                          << "" << false << false;
}

void TestX11Probes::windowAccess() {
    QFETCH(QString, sessionType);
    QFETCH(QString, waylandDisplay);
    QFETCH(bool, reachable);
    QFETCH(bool, trusted);
    const QByteArray oldType = qgetenv("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", sessionType.toUtf8());
    if (waylandDisplay.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", waylandDisplay.toUtf8());
    {
        XcbConnection conn(reachable ? desk_->display().toLocal8Bit() : QByteArray(":65000"));
        LinuxWindowAccess access(conn);
        QCOMPARE(access.isTrusted(), trusted);
    }
    qputenv("XDG_SESSION_TYPE", oldType);
    qunsetenv("WAYLAND_DISPLAY");
}

void TestX11Probes::lostXServer() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    XcbConnection conn(desk.display().toLocal8Bit());
    X11ActiveWindow window(conn, *apps_, QStringLiteral("C"));
    X11IdleMonitor idle(conn, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    LinuxWindowAccess access(conn);
    auto showXterm = [&](const QString& title) {
        const qint64 pid = desk.spawn(QStringLiteral("xterm"), {QStringLiteral("-T"), title});
        QString id;
        desk.run(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                  QString::number(pid)},
                 &id);
        id = id.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
        return desk.run(QStringLiteral("xdotool"),
                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}) == 0;
    };
    QVERIFY(showXterm(QStringLiteral("before")));
    QTRY_COMPARE(window.current().value_or(ActiveWindow::Info{}).windowTitle,
                 QStringLiteral("before"));
    QTRY_VERIFY(idle.idleSeconds() > 0.2);

    desk.killXServer();
    // Replies that arrived just before the end (a batch is reused for 50 ms) are still good
    // readings; after that nothing may come from the dead server.
    QTest::qWait(100);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!window.current().has_value());
        QCOMPARE(idle.idleSeconds(), 0.0);
        QVERIFY(!idle.screenLocked());
        QVERIFY(!access.isTrusted());
    }

    QVERIFY2(desk.restartXServer(), qPrintable(desk.error()));
    QVERIFY(showXterm(QStringLiteral("after")));
    QTRY_COMPARE(window.current().value_or(ActiveWindow::Info{}).windowTitle,
                 QStringLiteral("after"));
    QTRY_VERIFY(idle.idleSeconds() > 0.2);
    QVERIFY(access.isTrusted());
}

// Requests one tick of the sampler's readings sends on `conn`, counted by the connection's
// sequence numbers (a NoOperation on each side of it).
int TestX11Probes::tick(XcbConnection& conn, X11IdleMonitor& idle, X11ActiveWindow& window,
                        std::optional<ActiveWindow::Info>* info) {
    xcb_connection_t* c = conn.get();
    if (!c) return -1;
    const unsigned before = xcb_no_operation(c).sequence;
    idle.screenLocked();
    idle.idleSeconds();
    auto now = window.current();
    if (info) *info = std::move(now);
    return int(xcb_no_operation(c).sequence - before) - 1;
}

void TestX11Probes::followsChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("title");     // of the window in front after the change, or none
    QTest::addColumn<QString>("bundleID");  // of the window in front after the change
    QTest::addColumn<int>("requests");      // in the tick after the change; -1: not counted
    QTest::newRow("nothing changes: the idle time only") << "none"
                                                         << "front"
                                                         << "Front" << 1;
    QTest::newRow("another property of the window: nothing asked again") << "other"
                                                                         << "front"
                                                                         << "Front" << 1;
    QTest::newRow("title: the title asked again") << "title"
                                                  << "renamed"
                                                  << "Front" << 3;
    QTest::newRow("_NET_WM_NAME removed: WM_NAME") << "unname"
                                                   << "legacy name"
                                                   << "Front" << 3;
    QTest::newRow("title flood: read once, the last one") << "flood"
                                                          << "title 499"
                                                          << "Front" << 3;
    QTest::newRow("WM_CLASS after mapping") << "class"
                                            << "front"
                                            << "Later" << -1;
    QTest::newRow("_GTK_APPLICATION_ID set") << "gtk"
                                             << "front"
                                             << "org.example.Editor" << -1;
    QTest::newRow("_NET_ACTIVE_WINDOW switching") << "switch"
                                                  << "back"
                                                  << "Back" << -1;
    QTest::newRow("window destroyed in front") << "destroy"
                                               << "back"
                                               << "Back" << -1;
}

// The window in front, the root's active window and the requests of a tick: every change is
// in the next tick, and only what changed is asked again.
void TestX11Probes::followsChanges() {
    QFETCH(QString, change);
    QFETCH(QString, title);
    QFETCH(QString, bundleID);
    QFETCH(int, requests);
    X11IdleMonitor idle(*conn_, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    Props pb, pf;
    pb.wmClass = QByteArray("back\0Back\0", 10);
    pb.netWmName = "back";
    pf.wmClass = QByteArray("front\0Front\0", 12);
    pf.netWmName = "front";
    pf.wmName = "legacy name";
    pf.wmNameType = "STRING";
    const xcb_window_t b = showWindow(*x_, pb, *desk_);
    const xcb_window_t f = showWindow(*x_, pf, *desk_);
    QVERIFY(b && f);
    std::optional<ActiveWindow::Info> info;
    tick(*conn_, idle, *window_, &info);
    QVERIFY(info.has_value());
    QCOMPARE(info->windowTitle, QStringLiteral("front"));
    // Steady once the window manager has done with the new window: its properties are not
    // asked again.
    QTRY_COMPARE(tick(*conn_, idle, *window_, &info), 1);
    QCOMPARE(info->windowTitle, QStringLiteral("front"));

    if (change == QLatin1String("other")) {
        x_->setBytes(f, "WM_ICON_NAME", "STRING", "icon");
        x_->setBytes(f, "_CORVA_TEST_NOISE", "STRING", "noise");
    } else if (change == QLatin1String("title")) {
        x_->setBytes(f, "_NET_WM_NAME", "UTF8_STRING", "renamed");
    } else if (change == QLatin1String("unname")) {
        x_->remove(f, "_NET_WM_NAME");
    } else if (change == QLatin1String("flood")) {
        for (int i = 0; i < 500; ++i)
            x_->setBytes(f, "_NET_WM_NAME", "UTF8_STRING", "title " + QByteArray::number(i));
    } else if (change == QLatin1String("class")) {
        x_->setBytes(f, "WM_CLASS", "STRING", QByteArray("later\0Later\0", 12));
    } else if (change == QLatin1String("gtk")) {
        x_->setBytes(f, "_GTK_APPLICATION_ID", "UTF8_STRING", "org.example.Editor");
    } else if (change == QLatin1String("switch")) {
        QCOMPARE(activate(*desk_, b), 0);
    } else if (change == QLatin1String("destroy")) {
        x_->destroy(f);
        // The window manager then gives the focus to the window below.
        x_->sync();
        QTRY_VERIFY(x_->activeWindow() == b);
    }
    x_->sync();
    const int sent = tick(*conn_, idle, *window_, &info);
    QVERIFY(info.has_value());
    QCOMPARE(info->windowTitle, title);
    QCOMPARE(info->bundleID, bundleID);
    if (requests >= 0) QCOMPARE(sent, requests);
    // And then steady again.
    QCOMPARE(tick(*conn_, idle, *window_, &info), 1);
    QCOMPARE(info->windowTitle, title);
    QCOMPARE(info->bundleID, bundleID);
    x_->destroy(f);
    x_->destroy(b);
    x_->sync();
}

// While no tick reads the connection (a pause), the events of a window that keeps renaming
// itself are read and dropped, not left to pile up; the next tick has the last title.
void TestX11Probes::pausedConnectionIsDrained() {
    X11IdleMonitor idle(*conn_, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    Props p;
    p.wmClass = QByteArray("busy\0Busy\0", 10);
    p.netWmName = "busy";
    const xcb_window_t w = showWindow(*x_, p, *desk_);
    QVERIFY(w);
    std::optional<ActiveWindow::Info> info;
    QTRY_COMPARE(tick(*conn_, idle, *window_, &info), 1);
    const auto waiting = [&] {
        pollfd fd{xcb_get_file_descriptor(conn_->get()), POLLIN, 0};
        return ::poll(&fd, 1, 0) == 1;
    };
    for (int i = 0; i < 2000; ++i)
        x_->setBytes(w, "_NET_WM_NAME", "UTF8_STRING", "busy " + QByteArray::number(i));
    x_->sync();
    QTRY_VERIFY(waiting());
    // Read by a batch just now: not drained yet.
    conn_->drainIfIdle();
    QVERIFY(waiting());
    conn_->drainIfIdle(std::chrono::seconds(0));
    QVERIFY(!waiting());
    QVERIFY(tick(*conn_, idle, *window_, &info) > 1);
    QCOMPARE(info.value_or(ActiveWindow::Info{}).windowTitle, QStringLiteral("busy 1999"));
    x_->destroy(w);
    x_->sync();
}

// Without a window manager the root's _NET_ACTIVE_WINDOW may name a window that is then
// destroyed and stays named: the window's own destruction says it is gone.
void TestX11Probes::watchedWindowDestroyedWithoutWindowManager() {
    TestDesktop desk({.windowManager = false});
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    XcbConnection conn(desk.display().toLocal8Bit());
    X11ActiveWindow window(conn, *apps_, QStringLiteral("C"));
    X11IdleMonitor idle(conn, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    Client x(desk.display());
    QVERIFY(x.ok());
    const xcb_window_t w = x.create();
    x.setBytes(w, "WM_CLASS", "STRING", QByteArray("named\0Named\0", 12));
    x.setBytes(w, "_NET_WM_NAME", "UTF8_STRING", "named");
    x.map(w);
    x.setCardinals(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, {w});
    x.sync();
    std::optional<ActiveWindow::Info> info;
    tick(conn, idle, window, &info);
    QVERIFY(info.has_value());
    QCOMPARE(info->windowTitle, QStringLiteral("named"));
    QCOMPARE(tick(conn, idle, window, &info), 1);
    QVERIFY(info.has_value());

    x.destroy(w);
    x.sync();
    for (int i = 0; i < 3; ++i) {
        tick(conn, idle, window, &info);
        QVERIFY(!info.has_value());
    }
    // The root then names another window: read at once.
    const xcb_window_t v = x.create();
    x.setBytes(v, "WM_CLASS", "STRING", QByteArray("next\0Next\0", 10));
    x.map(v);
    x.setCardinals(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, {v});
    x.sync();
    tick(conn, idle, window, &info);
    QVERIFY(info.has_value());
    QCOMPARE(info->bundleID, QStringLiteral("Next"));
}

void TestX11Probes::screensaverStatusFollowed() {
    X11IdleMonitor idle(*conn_, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    const xcb_atom_t status = x_->atom("_SCREENSAVER_STATUS");
    Props p;
    p.wmClass = QByteArray("saver\0Saver\0", 12);
    const xcb_window_t w = showWindow(*x_, p, *desk_);
    QVERIFY(w);
    x_->remove(x_->root(), "_SCREENSAVER_STATUS");
    x_->sync();
    QTRY_COMPARE(tick(*conn_, idle, *window_, nullptr), 1);
    QVERIFY(!idle.screenLocked());
    struct Step {
        const char* value;  // first item, or null: removed
        bool locked;
    };
    for (const Step s :
         {Step{"LOCK", true}, Step{"BLANK", false}, Step{"LOCK", true}, Step{nullptr, false}}) {
        if (s.value)
            x_->setCardinals(x_->root(), status, XCB_ATOM_INTEGER, {x_->atom(s.value), 0, 0});
        else
            x_->remove(x_->root(), "_SCREENSAVER_STATUS");
        x_->sync();
        // The property is asked again once, with the idle time; then not until it changes.
        QCOMPARE(tick(*conn_, idle, *window_, nullptr), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(idle.screenLocked(), s.locked);
            QCOMPARE(tick(*conn_, idle, *window_, nullptr), 1);
        }
    }
    x_->destroy(w);
    x_->sync();
}

// A new connection to a new server watches the root and the window in front again.
void TestX11Probes::reconnectionWatchesAgain() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    XcbConnection conn(desk.display().toLocal8Bit());
    X11ActiveWindow window(conn, *apps_, QStringLiteral("C"));
    X11IdleMonitor idle(conn, QDBusConnection(QStringLiteral("none")),
                        QDBusConnection(QStringLiteral("none")));
    std::optional<ActiveWindow::Info> info;
    for (const char* server : {"first", "second"}) {
        Client x(desk.display());
        QVERIFY(x.ok());
        Props p;
        p.wmClass = QByteArray("re\0Re\0", 6);
        p.netWmName = server;
        const xcb_window_t w = showWindow(x, p, desk);
        QVERIFY(w);
        const auto title = [&] {
            tick(conn, idle, window, &info);
            return info.value_or(ActiveWindow::Info{}).windowTitle;
        };
        QTRY_COMPARE(title(), QString::fromLatin1(server));
        QTRY_COMPARE(tick(conn, idle, window, &info), 1);
        x.setBytes(w, "_NET_WM_NAME", "UTF8_STRING", "renamed");
        x.sync();
        QCOMPARE(tick(conn, idle, window, &info), 3);
        QVERIFY(info.has_value());
        QCOMPARE(info->windowTitle, QStringLiteral("renamed"));
        if (qstrcmp(server, "first") == 0) {
            x.sync();
            desk.killXServer();
            QTest::qWait(100);
            QVERIFY(!window.current().has_value());
            QVERIFY2(desk.restartXServer(), qPrintable(desk.error()));
        }
    }
}

QTEST_GUILESS_MAIN(TestX11Probes)
#include "tst_x11probes.moc"
