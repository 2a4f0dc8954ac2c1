// The GNOME Shell window source and Mutter's idle time against a real GNOME Shell running
// headless: access is missing until the shell has the agent's extension, the agent then has the
// shell enable it, and the extension reports the focused window's identifier, name, title and
// pid, switches, title changes and closed windows; signals from anyone but the shell are
// ignored; Mutter's watches give the idle time, which input resets; the shell going away gives
// neutral values until it is back.

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "harness/TestCompositor.h"
#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/GnomeShellWindowSource.h"
#include "platform/linux/MutterIdleTime.h"

using namespace corva;
using corva::test::TestCompositor;

namespace {

constexpr int kWaitMs = 20000;

const QString kAlpha = QStringLiteral("org.corva.test.alpha");
const QString kBeta = QStringLiteral("org.corva.test.beta");
const QByteArray kAlphaEntry = "[Desktop Entry]\nType=Application\nName=Alpha Editor\nExec=true\n";

QString titleOf(GnomeShellWindowSource& s) {
    const auto info = s.current();
    return info ? info->windowTitle : QStringLiteral("<none>");
}

QString idOf(GnomeShellWindowSource& s) {
    const auto info = s.current();
    return info ? info->bundleID : QStringLiteral("<none>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Copies a folder tree and gives it to `uid`, as a user's own files would be.
bool copyTree(const QString& from, const QString& to, uid_t uid) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        QFile in(src);
        if (!in.open(QIODevice::ReadOnly)) return false;
        if (!writeFile(to + src.mid(from.size()), in.readAll())) return false;
    }
    QDirIterator all(to, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bool ok = ::chown(to.toLocal8Bit().constData(), uid, uid) == 0;
    while (all.hasNext()) ok = ::chown(all.next().toLocal8Bit().constData(), uid, uid) == 0 && ok;
    return ok;
}

// The shell's state for one extension (1: enabled), or -1 when it does not know it.
int extensionState(const QString& uuid) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("GetExtensionInfo"));
    m << uuid;
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return -1;
    const QVariantMap info = qdbus_cast<QVariantMap>(r.arguments().constFirst());
    return info.contains(QStringLiteral("state")) ? info.value(QStringLiteral("state")).toInt()
                                                  : -1;
}

// The running shell's major version (43, 48, ...), or 0 when it does not say.
int shellMajorVersion() {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m << QStringLiteral("org.gnome.Shell") << QStringLiteral("ShellVersion");
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return 0;
    const QString version =
        qdbus_cast<QDBusVariant>(r.arguments().constFirst()).variant().toString();
    return version.section(QLatin1Char('.'), 0, 0).toInt();
}

double mutterIdleSeconds() {
    const QDBusMessage r = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                       QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                       QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                       QStringLiteral("GetIdletime")),
        QDBus::Block, 5000);
    return r.arguments().isEmpty() ? -1 : r.arguments().constFirst().toULongLong() / 1000.0;
}

// One key pressed and released through a remote-desktop session of this connection (the
// session lives as long as the connection).
bool pressAKey() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QDBusMessage created = bus.call(
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                       service, QStringLiteral("CreateSession")),
        QDBus::Block, 5000);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) return false;
    const QString path = created.arguments().constFirst().value<QDBusObjectPath>().path();
    const QString iface = service + QStringLiteral(".Session");
    auto call = [&](const QString& method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
        m.setArguments(args);
        return bus.call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    return call(QStringLiteral("Start"), {}) &&
           call(QStringLiteral("NotifyKeyboardKeycode"), {QVariant::fromValue(42u), true}) &&
           call(QStringLiteral("NotifyKeyboardKeycode"), {QVariant::fromValue(42u), false});
}

}  // namespace

class TestGnomeShellWindow : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();

    void accessMissingUntilTheShellHasTheExtension();
    void reportsTheFocusedWindow();
    void followsSwitchesTitlesAndClosedWindows();
    void aRetitlingWindowIsReportedSparingly();
    void ignoresSignalsFromOthers();
    void idleTimeFromMutterWatches();
    void neutralWhileTheShellIsGone();

  private:
    std::unique_ptr<GnomeShellWindowSource> makeSource() {
        return std::make_unique<GnomeShellWindowSource>(QDBusConnection::sessionBus(), *resolver_);
    }

    std::unique_ptr<TestCompositor> wl_;
    QTemporaryDir data_;
    std::unique_ptr<DesktopEntryIndex> apps_;
    std::unique_ptr<AppResolver> resolver_;
    // One source for the whole run, as in the agent: it enables the extension once per shell.
    std::unique_ptr<GnomeShellWindowSource> source_;
};

void TestGnomeShellWindow::initTestCase() {
    wl_ = std::make_unique<TestCompositor>(
        TestCompositor::Options{.kind = TestCompositor::Kind::Gnome});
    QVERIFY2(wl_->ok(), qPrintable(wl_->error()));
    wl_->applyToThisProcess();
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    QVERIFY(data_.isValid());
    QVERIFY(writeFile(
        data_.filePath(QStringLiteral("applications/") + kAlpha + QStringLiteral(".desktop")),
        kAlphaEntry));
    apps_ = std::make_unique<DesktopEntryIndex>(QStringList{data_.path()});
    resolver_ = std::make_unique<AppResolver>(*apps_, QStringLiteral("C"));
}

void TestGnomeShellWindow::cleanupTestCase() {
    source_.reset();
    resolver_.reset();
    apps_.reset();
    wl_.reset();
}

void TestGnomeShellWindow::accessMissingUntilTheShellHasTheExtension() {
    // A shell started before the extension was installed knows nothing of it.
    source_ = makeSource();
    QTest::qWait(1500);
    QVERIFY(!source_->isTrusted());
    QVERIFY(!source_->current());
    for (const QString& uuid : GnomeShellWindowSource::extensionUuids())
        QCOMPARE(extensionState(uuid), -1);

    // Installed (as the package does, here in the user's folder) and the next login: the
    // agent has the shell enable it, without anybody switching it on by hand.
    const QString extensions =
        wl_->homeDir() + QStringLiteral("/.local/share/gnome-shell/extensions");
    QVERIFY(copyTree(QStringLiteral(CORVA_GNOME_EXTENSIONS), extensions, wl_->uid()));
    QVERIFY(copyTree(data_.filePath(QStringLiteral("applications")),
                     wl_->homeDir() + QStringLiteral("/.local/share/applications"), wl_->uid()));
    QVERIFY2(wl_->restartCompositor(), qPrintable(wl_->error()));
    QTRY_VERIFY_WITH_TIMEOUT(source_->isTrusted(), kWaitMs);
    // GNOME 43 and 44 load the legacy form, GNOME 45 and later the ES-module form; the other
    // one stays off.
    const int major = shellMajorVersion();
    QVERIFY(major >= 43);
    const QString legacy = QStringLiteral("corva-focus@corvane.veldmark.tech");
    const QString esm = QStringLiteral("corva-focus-esm@corvane.veldmark.tech");
    QCOMPARE(extensionState(major >= 45 ? esm : legacy), 1);
    QVERIFY(extensionState(major >= 45 ? legacy : esm) != 1);
}

void TestGnomeShellWindow::reportsTheFocusedWindow() {
    QVERIFY(source_ && source_->isTrusted());
    const qint64 pid = wl_->openWindow(kAlpha, QStringLiteral("draft.txt — Alpha"));
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source_), kAlpha, kWaitMs);
    const auto info = source_->current();
    QCOMPARE(info->appName, QStringLiteral("Alpha Editor"));
    QCOMPARE(info->pid, qint32(pid));
    QCOMPARE(info->windowTitle, QStringLiteral("draft.txt — Alpha"));
    wl_->closeWindow(pid);
    QTRY_VERIFY_WITH_TIMEOUT(!source_->current(), kWaitMs);
    QVERIFY(source_->isTrusted());
}

void TestGnomeShellWindow::followsSwitchesTitlesAndClosedWindows() {
    const qint64 alpha = wl_->openWindow(kAlpha, QStringLiteral("one"));
    QVERIFY(alpha > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("one"), kWaitMs);
    QVERIFY(wl_->setWindowTitle(alpha, QStringLiteral("two")));
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("two"), kWaitMs);

    const qint64 beta = wl_->openWindow(kBeta, QStringLiteral("beta window"));
    QVERIFY(beta > 0);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source_), kBeta, kWaitMs);
    auto info = source_->current();
    QCOMPARE(info->appName, kBeta);  // no desktop entry: WM_CLASS as it stands
    QCOMPARE(info->pid, qint32(beta));
    QCOMPARE(info->windowTitle, QStringLiteral("beta window"));

    QVERIFY(wl_->setWindowTitle(alpha, QStringLiteral("three")));
    QVERIFY(wl_->setWindowTitle(beta, QStringLiteral("beta renamed")));
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("beta renamed"), kWaitMs);

    wl_->closeWindow(beta);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source_), kAlpha, kWaitMs);
    QCOMPARE(titleOf(*source_), QStringLiteral("three"));
    QCOMPARE(source_->current()->pid, qint32(alpha));
    wl_->closeWindow(alpha);
    QTRY_VERIFY_WITH_TIMEOUT(!source_->current(), kWaitMs);
}

// A window that retitles itself all the time does not signal the agent for each title; the
// newest one still arrives, and a switch of window is not held back.
void TestGnomeShellWindow::aRetitlingWindowIsReportedSparingly() {
    const qint64 alpha = wl_->openWindow(kAlpha, QStringLiteral("step 0"));
    QVERIFY(alpha > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("step 0"), kWaitMs);
    QSignalSpy changed(source_.get(), &GnomeShellWindowSource::windowChanged);
    constexpr int kSteps = 50;
    for (int i = 1; i <= kSteps; ++i)
        QVERIFY(wl_->setWindowTitle(alpha, QStringLiteral("step %1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("step %1").arg(kSteps), kWaitMs);
    QVERIFY2(changed.count() < kSteps / 2, qPrintable(QString::number(changed.count())));

    const qint64 beta = wl_->openWindow(kBeta, QStringLiteral("beta window"));
    QVERIFY(beta > 0);
    QTRY_COMPARE_WITH_TIMEOUT(idOf(*source_), kBeta, kWaitMs);
    wl_->closeWindow(beta);
    wl_->closeWindow(alpha);
    QTRY_VERIFY_WITH_TIMEOUT(!source_->current(), kWaitMs);
}

void TestGnomeShellWindow::ignoresSignalsFromOthers() {
    const qint64 pid = wl_->openWindow(kAlpha, QStringLiteral("honest"));
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("honest"), kWaitMs);

    QDBusConnection hostile =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("hostile"));
    QVERIFY(hostile.isConnected());
    QSignalSpy changed(source_.get(), &GnomeShellWindowSource::windowChanged);
    QDBusMessage forged = QDBusMessage::createSignal(
        QLatin1String(GnomeShellWindowSource::kObjectPath),
        QLatin1String(GnomeShellWindowSource::kInterface), QStringLiteral("Changed"));
    forged << QStringLiteral("evil.desktop") << QStringLiteral("evil") << QStringLiteral("forged")
           << 1;
    QVERIFY(hostile.send(forged));
    // Also aimed straight at the agent's connection.
    QDBusMessage aimed = QDBusMessage::createTargetedSignal(
        QDBusConnection::sessionBus().baseService(),
        QLatin1String(GnomeShellWindowSource::kObjectPath),
        QLatin1String(GnomeShellWindowSource::kInterface), QStringLiteral("Changed"));
    aimed << QStringLiteral("evil.desktop") << QStringLiteral("evil") << QStringLiteral("forged")
          << 1;
    QVERIFY(hostile.send(aimed));
    QTest::qWait(500);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(titleOf(*source_), QStringLiteral("honest"));
    QDBusConnection::disconnectFromBus(QStringLiteral("hostile"));
    wl_->closeWindow(pid);
}

void TestGnomeShellWindow::idleTimeFromMutterWatches() {
    MutterIdleTime idle(QDBusConnection::sessionBus());
    QTRY_VERIFY_WITH_TIMEOUT(idle.watching(), kWaitMs);
    // Nobody types on a headless shell: the idle watch fires and the time grows from there.
    QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() >= 1.0, kWaitMs);
    const double first = idle.idleSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() >= first + 1.0, kWaitMs);
    // Close to what Mutter itself says (the watch counts from the threshold it crossed).
    const double ours = idle.idleSeconds();
    const double mutter = mutterIdleSeconds();
    QVERIFY2(qAbs(ours - mutter) < 1.5,
             qPrintable(QStringLiteral("%1 vs %2").arg(ours).arg(mutter)));

    // A key press through Mutter's remote-desktop interface is input like any other: the
    // active watch fires and the count starts again.
    QVERIFY(pressAKey());
    QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() < 1.0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() >= 1.0, kWaitMs);
}

void TestGnomeShellWindow::neutralWhileTheShellIsGone() {
    MutterIdleTime idle(QDBusConnection::sessionBus());
    QTRY_VERIFY_WITH_TIMEOUT(idle.watching(), kWaitMs);
    const qint64 pid = wl_->openWindow(kAlpha, QStringLiteral("before"));
    QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("before"), kWaitMs);

    wl_->killCompositor();
    QTRY_VERIFY_WITH_TIMEOUT(!source_->isTrusted(), kWaitMs);
    QVERIFY(!source_->current());
    QCOMPARE(idle.idleSeconds(), 0.0);

    // Back (its settings were in memory: the agent has it enable the extension again).
    QVERIFY2(wl_->restartCompositor(), qPrintable(wl_->error()));
    QTRY_VERIFY_WITH_TIMEOUT(source_->isTrusted(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(idle.watching(), kWaitMs);
    const qint64 again = wl_->openWindow(kBeta, QStringLiteral("after"));
    QVERIFY(again > 0);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(*source_), QStringLiteral("after"), kWaitMs);
    QCOMPARE(idOf(*source_), kBeta);
    QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() >= 1.0, kWaitMs);
    wl_->closeWindow(again);
}

QTEST_GUILESS_MAIN(TestGnomeShellWindow)
#include "tst_gnomeshellwindow.moc"
