// The fixture itself: each part really answers when the constructor returns, and nothing is
// left running after the destructor.
#include <xcb/xcb.h>

#include <unistd.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "TestDesktop.h"

using corva::test::PolkitRig;
using corva::test::TestDesktop;

namespace {

bool displayAnswers(const QString& display) {
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

bool busHasName(const QString& address, const QString& name) {
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tst"));
        owned = bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tst"));
    return owned;
}

}  // namespace

class TestTestDesktop : public QObject {
    Q_OBJECT
  private slots:
    void bareDesktopAnswersAndStopsCleanly();
    void trayHosts_data();
    void trayHosts();
    void windowsCanBeActivated();
    void xServerRestartsOnTheSameDisplay();
    void polkitRigRegistersAnAgent();
    void polkitRigAnswersForAnOrdinaryUser_data();
    void polkitRigAnswersForAnOrdinaryUser();
};

void TestTestDesktop::bareDesktopAnswersAndStopsCleanly() {
    QString display, bus;
    {
        TestDesktop desk;
        QVERIFY2(desk.ok(), qPrintable(desk.error()));
        display = desk.display();
        bus = desk.busAddress();
        QVERIFY(display.startsWith(QLatin1Char(':')));
        QCOMPARE(display, QStringLiteral(":%1").arg(desk.displayNumber()));
        QVERIFY(displayAnswers(display));
        QVERIFY(busHasName(bus, QStringLiteral("org.freedesktop.DBus")));

        QString out;
        QCOMPARE(desk.run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}, &out), 0);
        QVERIFY2(out.contains(QLatin1String("Openbox")), qPrintable(out));

        const QProcessEnvironment env = desk.environment();
        QCOMPARE(env.value(QStringLiteral("DISPLAY")), display);
        QCOMPARE(env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), bus);
        QCOMPARE(env.value(QStringLiteral("XDG_RUNTIME_DIR")), desk.runtimeDir());

        QTemporaryDir tmp;
        const QString png = tmp.filePath(QStringLiteral("root.png"));
        QVERIFY(desk.screenshot(png));
        QFile f(png);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(4), QByteArray("\x89PNG"));
    }
    QVERIFY(!displayAnswers(display));
    QVERIFY(!busHasName(bus, QStringLiteral("org.freedesktop.DBus")));
}

void TestTestDesktop::trayHosts_data() {
    QTest::addColumn<TestDesktop::Tray>("tray");
    QTest::addColumn<bool>("xembed");
    QTest::addColumn<bool>("watcher");
    QTest::newRow("tint2") << TestDesktop::Tray::Tint2 << true << false;
    QTest::newRow("sni") << TestDesktop::Tray::Sni << false << true;
    QTest::newRow("xfce4-panel") << TestDesktop::Tray::Xfce4Panel << true << true;
}

void TestTestDesktop::trayHosts() {
    QFETCH(TestDesktop::Tray, tray);
    QFETCH(bool, xembed);
    QFETCH(bool, watcher);
    TestDesktop desk({.tray = tray});
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    QCOMPARE(busHasName(desk.busAddress(), QStringLiteral("org.kde.StatusNotifierWatcher")),
             watcher);
    QString out;
    desk.run(QStringLiteral("/usr/bin/python3"),
             {TestDesktop::harnessDir() + QStringLiteral("/xq.py"), QStringLiteral("owner"),
              QStringLiteral("_NET_SYSTEM_TRAY_S0")},
             &out);
    QCOMPARE(out.startsWith(QLatin1String("0x")), xembed);
}

void TestTestDesktop::windowsCanBeActivated() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    QVERIFY(desk.spawn(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("one")}));
    QVERIFY(desk.spawn(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("two")}));
    // Both mapped before the activation: the window manager may give a window the focus when
    // it maps it, which would otherwise come after.
    QString id;
    QCOMPARE(desk.run(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--sync"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                       QStringLiteral("^one$")},
                      &id),
             0);
    desk.run(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
              QStringLiteral("--name"), QStringLiteral("^two$")});
    id = id.trimmed();
    QCOMPARE(desk.run(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}),
             0);
    QString active;
    desk.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
    QCOMPARE(active.trimmed(), id);
}

void TestTestDesktop::xServerRestartsOnTheSameDisplay() {
    TestDesktop desk;
    QVERIFY2(desk.ok(), qPrintable(desk.error()));
    const QString display = desk.display();
    desk.killXServer();
    QVERIFY(!displayAnswers(display));
    // Tests run side by side: while this server is down, no other one gets its number.
    QProcess other;
    other.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-displayfd"), QStringLiteral("1"),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(other.waitForStarted());
    if (!other.waitForFinished(10000)) {
        other.kill();
        other.waitForFinished();
        QFAIL("another X server took the number of one that is down");
    }
    QVERIFY(other.readAllStandardOutput().isEmpty());
    QVERIFY2(desk.restartXServer(), qPrintable(desk.error()));
    QCOMPARE(desk.display(), display);
    QVERIFY(displayAnswers(display));
    QString out;
    QCOMPARE(desk.run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}, &out), 0);
}

void TestTestDesktop::polkitRigRegistersAnAgent() {
    if (!QFile::exists(QStringLiteral("/usr/lib/polkit-1/polkitd")))
        QSKIP("polkitd is not installed (tools/install-deps.sh installs it)");
    PolkitRig pk;
    QVERIFY2(pk.ok(), qPrintable(pk.error()));
    QVERIFY(pk.systemBusAddress().startsWith(QLatin1String("unix:")));
    QVERIFY(busHasName(pk.systemBusAddress(), QStringLiteral("org.freedesktop.PolicyKit1")));
    QProcess subject;
    subject.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(subject.waitForStarted());
    QVERIFY2(pk.startAgent(subject.processId(), PolkitRig::Agent::Accept),
             qPrintable(pk.agentOutput()));
    QVERIFY(
        pk.agentOutput().contains(QStringLiteral("registered for %1").arg(subject.processId())));
    subject.kill();
    subject.waitForFinished();
}

void TestTestDesktop::polkitRigAnswersForAnOrdinaryUser_data() {
    QTest::addColumn<bool>("withAgent");
    QTest::addColumn<PolkitRig::Agent>("mode");
    QTest::addColumn<bool>("authorized");
    QTest::newRow("agent approves") << true << PolkitRig::Agent::Accept << true;
    QTest::newRow("agent dismisses") << true << PolkitRig::Agent::Cancel << false;
    QTest::newRow("no agent") << false << PolkitRig::Agent::Accept << false;
}

void TestTestDesktop::polkitRigAnswersForAnOrdinaryUser() {
    QFETCH(bool, withAgent);
    QFETCH(PolkitRig::Agent, mode);
    QFETCH(bool, authorized);
    if (!QFile::exists(QStringLiteral("/usr/lib/polkit-1/polkitd")))
        QSKIP("polkitd is not installed (tools/install-deps.sh installs it)");
    if (geteuid() != 0) QSKIP("installing a test action needs root");
    const QString policy =
        TestDesktop::harnessDir() + QStringLiteral("/polkit/harness-test.policy");
    QString installedCopy;
    {
        PolkitRig pk({.actionFiles = {policy}});
        QVERIFY2(pk.ok(), qPrintable(pk.error()));
        const QStringList copies = QDir(QStringLiteral("/usr/share/polkit-1/actions"))
                                       .entryList({QStringLiteral("harness-test.corva-test-*")});
        QVERIFY(!copies.isEmpty());
        installedCopy = copies.constFirst();

        // polkit grants root everything: the subject is a process of an ordinary user.
        QProcess subject;
        subject.start(
            QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
             QStringLiteral("--clear-groups"), QStringLiteral("sleep"), QStringLiteral("30")});
        QVERIFY(subject.waitForStarted());
        QTRY_VERIFY(QFileInfo(QStringLiteral("/proc/%1").arg(subject.processId())).ownerId() ==
                    65534);
        if (withAgent)
            QVERIFY2(pk.startAgent(subject.processId(), mode), qPrintable(pk.agentOutput()));

        QProcess check;
        check.setProcessEnvironment(pk.environment());
        check.start(QStringLiteral("pkcheck"),
                    {QStringLiteral("--action-id"),
                     QStringLiteral("tech.veldmark.corvane.agent.harness-test"),
                     QStringLiteral("--process"), QString::number(subject.processId()),
                     QStringLiteral("--allow-user-interaction")});
        QVERIFY(check.waitForFinished(20000));
        QCOMPARE(check.exitCode() == 0, authorized);
        if (withAgent)
            QVERIFY2(pk.agentOutput().contains(QLatin1String(
                         "BeginAuthentication tech.veldmark.corvane.agent.harness-test")),
                     qPrintable(pk.agentOutput()));
        subject.kill();
        subject.waitForFinished();
    }
    QVERIFY(!QFile::exists(QStringLiteral("/usr/share/polkit-1/actions/") + installedCopy));
}

QTEST_GUILESS_MAIN(TestTestDesktop)
#include "tst_testdesktop.moc"
