// The KWin window source against a real KWin running headless: the agent's script reports the
// active window's identifier, name, title and pid, follows switches, caption changes and closed
// windows, ignores callers other than KWin, and comes back after KWin restarts.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "harness/TestCompositor.h"
#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/KWinWindowSource.h"

using namespace corva;
using corva::test::TestCompositor;

namespace {

constexpr int kWaitMs = 15000;

const QString kAlpha = QStringLiteral("org.corva.test.alpha");
const QString kBeta = QStringLiteral("org.corva.test.beta");

QString titleOf(KWinWindowSource& s) {
    const auto info = s.current();
    return info ? info->windowTitle : QStringLiteral("<none>");
}

QString idOf(KWinWindowSource& s) {
    const auto info = s.current();
    return info ? info->bundleID : QStringLiteral("<none>");
}

}  // namespace

class TestKWinWindow : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void reportsTheActiveWindow();
    void followsSwitchesCaptionsAndClosedWindows();
    void aRetitlingWindowIsReportedSparingly();
    void ignoresCallersOtherThanKWin();
    void replacesAnOlderCopyOfTheScript();
    void comesBackAfterKWinRestarts();

  private:
    std::unique_ptr<KWinWindowSource> makeSource() {
        // The filled-in script goes where KWin, running as another user here, can read it.
        return std::make_unique<KWinWindowSource>(QDBusConnection::sessionBus(), *resolver_,
                                                  QString(), scripts_.path());
    }

    std::unique_ptr<TestCompositor> wl_;
    QTemporaryDir data_;
    QTemporaryDir scripts_;
    std::unique_ptr<DesktopEntryIndex> apps_;
    std::unique_ptr<AppResolver> resolver_;
};

void TestKWinWindow::initTestCase() {
    wl_ = std::make_unique<TestCompositor>(
        TestCompositor::Options{.kind = TestCompositor::Kind::KWin});
    QVERIFY2(wl_->ok(), qPrintable(wl_->error()));
    wl_->applyToThisProcess();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(scripts_.isValid());
    QFile::setPermissions(scripts_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);

    // One application with a desktop entry (its name comes from there), one without.
    QVERIFY(data_.isValid());
    QVERIFY(QDir().mkpath(data_.filePath(QStringLiteral("applications"))));
    QFile entry(
        data_.filePath(QStringLiteral("applications/") + kAlpha + QStringLiteral(".desktop")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Alpha Editor\nExec=true\n");
    entry.close();
    apps_ = std::make_unique<DesktopEntryIndex>(QStringList{data_.path()});
    resolver_ = std::make_unique<AppResolver>(*apps_, QStringLiteral("C"));
}

void TestKWinWindow::cleanupTestCase() {
    resolver_.reset();
    apps_.reset();
    wl_.reset();
}

void TestKWinWindow::reportsTheActiveWindow() {
    auto source = makeSource();
    const qint64 pid = wl_->openWindow(kAlpha, QStringLiteral("draft.txt — Alpha"));
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(source->isTrusted(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source), kAlpha, kWaitMs);
    const auto info = source->current();
    QVERIFY(info);
    QCOMPARE(info->appName, QStringLiteral("Alpha Editor"));
    QCOMPARE(info->pid, qint32(pid));
    QCOMPARE(info->windowTitle, QStringLiteral("draft.txt — Alpha"));
    wl_->closeWindow(pid);
    // Nothing active any more: no window, access stays.
    QTRY_VERIFY_WITH_TIMEOUT(!source->current(), kWaitMs);
    QVERIFY(source->isTrusted());
}

void TestKWinWindow::followsSwitchesCaptionsAndClosedWindows() {
    auto source = makeSource();
    const qint64 alpha = wl_->openWindow(kAlpha, QStringLiteral("one"));
    QVERIFY(alpha > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("one"), kWaitMs);

    QVERIFY(wl_->setWindowTitle(alpha, QStringLiteral("two")));
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("two"), kWaitMs);

    // A new window takes the focus: the switch.
    const qint64 beta = wl_->openWindow(kBeta, QStringLiteral("beta window"));
    QVERIFY(beta > 0);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source), kBeta, kWaitMs);
    auto info = source->current();
    QCOMPARE(info->appName, kBeta);  // no desktop entry: the resource class as it stands
    QCOMPARE(info->pid, qint32(beta));
    QCOMPARE(info->windowTitle, QStringLiteral("beta window"));

    // The window behind no longer reports its captions.
    QVERIFY(wl_->setWindowTitle(alpha, QStringLiteral("three")));
    QVERIFY(wl_->setWindowTitle(beta, QStringLiteral("beta renamed")));
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("beta renamed"), kWaitMs);

    // Closed: KWin gives the focus back to the other window.
    wl_->closeWindow(beta);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source), kAlpha, kWaitMs);
    QCOMPARE(titleOf(*source), QStringLiteral("three"));
    QCOMPARE(source->current()->pid, qint32(alpha));
    wl_->closeWindow(alpha);
    QTRY_VERIFY_WITH_TIMEOUT(!source->current(), kWaitMs);
}

// A window that retitles itself all the time does not call the agent for each caption; the
// newest one still arrives, and a switch of window is not held back.
void TestKWinWindow::aRetitlingWindowIsReportedSparingly() {
    auto source = makeSource();
    const qint64 alpha = wl_->openWindow(kAlpha, QStringLiteral("step 0"));
    QVERIFY(alpha > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("step 0"), kWaitMs);
    QSignalSpy changed(source.get(), &KWinWindowSource::windowChanged);
    constexpr int kSteps = 50;
    for (int i = 1; i <= kSteps; ++i)
        QVERIFY(wl_->setWindowTitle(alpha, QStringLiteral("step %1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("step %1").arg(kSteps), kWaitMs);
    QVERIFY2(changed.count() < kSteps / 2, qPrintable(QString::number(changed.count())));

    const qint64 beta = wl_->openWindow(kBeta, QStringLiteral("beta window"));
    QVERIFY(beta > 0);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source), kBeta, kWaitMs);
    wl_->closeWindow(beta);
    wl_->closeWindow(alpha);
    QTRY_VERIFY_WITH_TIMEOUT(!source->current(), kWaitMs);
}

void TestKWinWindow::ignoresCallersOtherThanKWin() {
    auto source = makeSource();
    const qint64 pid = wl_->openWindow(kAlpha, QStringLiteral("honest"));
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("honest"), kWaitMs);

    // Another program on the same bus calls the agent's object with made-up windows.
    QDBusConnection hostile =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("hostile"));
    QVERIFY(hostile.isConnected());
    QSignalSpy changed(source.get(), &KWinWindowSource::windowChanged);
    for (const auto& args :
         QList<QVariantList>{{QStringLiteral("evil"), QStringLiteral("evil.desktop"),
                              QStringLiteral("forged"), QStringLiteral("1")},
                             {QString(), QString(), QString(), QStringLiteral("0")}}) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(),
            QLatin1String(KWinWindowSource::kObjectPath),
            QStringLiteral("tech.veldmark.corvane.agent.KWin"), QStringLiteral("WindowChanged"));
        m.setArguments(args);
        // Answered (the object is there for everyone), and nothing changes. Asynchronous:
        // the answer comes from this very thread's event loop.
        QDBusPendingCall call = hostile.asyncCall(m, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(call.isFinished(), kWaitMs);
        QCOMPARE(call.reply().type(), QDBusMessage::ReplyMessage);
    }
    QCOMPARE(changed.count(), 0);
    QCOMPARE(titleOf(*source), QStringLiteral("honest"));
    QCOMPARE(idOf(*source), kAlpha);
    QDBusConnection::disconnectFromBus(QStringLiteral("hostile"));
    wl_->closeWindow(pid);
}

void TestKWinWindow::replacesAnOlderCopyOfTheScript() {
    // An agent that ended without unloading its script left a copy under the same name.
    QTemporaryDir dir;
    const QString stale = dir.filePath(QStringLiteral("stale.js"));
    QFile f(stale);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("print('stale copy');\n");
    f.close();
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(stale, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QDBusMessage load = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
    load << stale << QLatin1String(KWinWindowSource::kPluginName);
    const QDBusMessage r = QDBusConnection::sessionBus().call(load, QDBus::Block, 5000);
    QCOMPARE(r.type(), QDBusMessage::ReplyMessage);

    auto source = makeSource();
    const qint64 pid = wl_->openWindow(kAlpha, QStringLiteral("after a stale copy"));
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("after a stale copy"), kWaitMs);
    wl_->closeWindow(pid);
}

void TestKWinWindow::comesBackAfterKWinRestarts() {
    auto source = makeSource();
    const qint64 pid = wl_->openWindow(kAlpha, QStringLiteral("before"));
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("before"), kWaitMs);

    wl_->killCompositor();
    // Gone: neutral values, no access.
    QTRY_VERIFY_WITH_TIMEOUT(!source->isTrusted(), kWaitMs);
    QVERIFY(!source->current());

    QVERIFY2(wl_->restartCompositor(), qPrintable(wl_->error()));
    // The script goes into the new KWin by itself.
    QTRY_VERIFY_WITH_TIMEOUT(source->isTrusted(), kWaitMs);
    const qint64 again = wl_->openWindow(kBeta, QStringLiteral("after"));
    QVERIFY(again > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source), QStringLiteral("after"), kWaitMs);
    QCOMPARE(idOf(*source), kBeta);
    wl_->closeWindow(again);
}

QTEST_GUILESS_MAIN(TestKWinWindow)
#include "tst_kwinwindow.moc"
