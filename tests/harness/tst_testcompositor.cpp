// The Wayland harness itself: each compositor starts headless as the ordinary user, answers
// on its own buses (to root too), shows our test window with its application id, title and
// pid, and sway comes back after it was killed.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <functional>

#include "TestCompositor.h"

using corva::test::TestCompositor;

namespace {

uint ownerOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return uint(-1);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Uid:")) return line.mid(4).simplified().split(' ').value(0).toUInt();
    return uint(-1);
}

// The first container of sway's tree for which `match` holds.
QJsonObject findNode(const QJsonObject& node,
                     const std::function<bool(const QJsonObject&)>& match) {
    if (match(node)) return node;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue v : node.value(QLatin1String(key)).toArray()) {
            const QJsonObject found = findNode(v.toObject(), match);
            if (!found.isEmpty()) return found;
        }
    return {};
}

QJsonObject swayWindow(const TestCompositor& wl, qint64 pid) {
    QString out;
    if (wl.run(QStringLiteral("swaymsg"),
               {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")}, &out) != 0)
        return {};
    return findNode(QJsonDocument::fromJson(out.toUtf8()).object(),
                    [pid](const QJsonObject& n) { return n.value("pid").toInteger() == pid; });
}

}  // namespace

class TestTestCompositor : public QObject {
    Q_OBJECT

  private slots:
    void startsAndShowsWindows_data() {
        QTest::addColumn<TestCompositor::Kind>("kind");
        QTest::addColumn<QString>("desktop");
        QTest::newRow("sway") << TestCompositor::Kind::Sway << "sway";
        QTest::newRow("KWin") << TestCompositor::Kind::KWin << "KDE";
        QTest::newRow("GNOME Shell") << TestCompositor::Kind::Gnome << "GNOME";
    }
    void startsAndShowsWindows() {
        QFETCH(TestCompositor::Kind, kind);
        QFETCH(QString, desktop);
        TestCompositor wl({.kind = kind});
        QVERIFY2(wl.ok(), qPrintable(wl.error()));
        QVERIFY(QFile::exists(wl.waylandSocket()));
        QCOMPARE(wl.currentDesktop(), desktop);
        QCOMPARE(ownerOf(wl.compositorPid()), uint(wl.uid()));
        qInfo("%s runs in the root %s", QTest::currentDataTag(),
              qPrintable(
                  QFile::symLinkTarget(QStringLiteral("/proc/%1/root").arg(wl.compositorPid()))));
        QCOMPARE(wl.environment().value("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        QVERIFY(!wl.environment().contains("DISPLAY"));

        // The test process reaches the user's session bus (and GNOME's system bus).
        for (const QString& address : {wl.busAddress(), wl.systemBusAddress()}) {
            if (address.isEmpty()) continue;
            QDBusConnection bus = QDBusConnection::connectToBus(address, "probe-" + address);
            QVERIFY2(bus.isConnected(), qPrintable(address));
            QVERIFY(bus.interface()->isServiceRegistered("org.freedesktop.DBus").value());
            QDBusConnection::disconnectFromBus("probe-" + address);
        }

        const qint64 pid = wl.openWindow("org.corva.harness", "first title");
        QVERIFY2(pid > 0, qPrintable(wl.logDir()));
        QCOMPARE(ownerOf(pid), uint(wl.uid()));
        QVERIFY(wl.setWindowTitle(pid, "second title"));
        if (kind == TestCompositor::Kind::Sway) {
            QTRY_COMPARE(swayWindow(wl, pid).value("app_id").toString(),
                         QStringLiteral("org.corva.harness"));
            QTRY_COMPARE(swayWindow(wl, pid).value("name").toString(),
                         QStringLiteral("second title"));
        }
        wl.closeWindow(pid);
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)) || ownerOf(pid) != wl.uid());
        if (kind == TestCompositor::Kind::Sway) QTRY_VERIFY(swayWindow(wl, pid).isEmpty());
    }

    void swayComesBack() {
        TestCompositor wl;
        QVERIFY2(wl.ok(), qPrintable(wl.error()));
        const qint64 first = wl.compositorPid();
        const QString socket = wl.swaySocket();
        wl.killCompositor();
        QCOMPARE(wl.compositorPid(), qint64(0));
        QCOMPARE(wl.run("swaymsg", {"-t", "get_version"}) == 0, false);
        QVERIFY2(wl.restartCompositor(), qPrintable(wl.error()));
        QVERIFY(wl.compositorPid() != first);
        QCOMPARE(wl.swaySocket(), socket);
        QCOMPARE(wl.run("swaymsg", {"-t", "get_version"}), 0);
        QVERIFY(wl.openWindow("org.corva.after", "after") > 0);
    }
};

QTEST_GUILESS_MAIN(TestTestCompositor)
#include "tst_testcompositor.moc"
