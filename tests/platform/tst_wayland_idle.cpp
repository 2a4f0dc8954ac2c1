// Idle time through the Wayland idle-notification protocol, against a real headless sway (one
// per binary): it grows while nobody touches anything, drops to 0 on input (sway's own seat
// commands move the pointer), and is 0 while the compositor is gone, until it answers again;
// and on KWin, where it grows.
#include <QtTest>
#include <memory>

#include "TestCompositor.h"
#include "platform/linux/WaylandIdleSource.h"

using corva::WaylandIdleSource;
using corva::test::TestCompositor;

class TestWaylandIdle : public QObject {
    Q_OBJECT

    std::unique_ptr<TestCompositor> sway_;
    static constexpr int kTimeoutMs = 500;

    bool moveCursor() {
        return sway_->run("swaymsg", {"seat", "-", "cursor", "move", "3", "3"}) == 0;
    }

  private slots:
    void initTestCase() {
        sway_ = std::make_unique<TestCompositor>();
        QVERIFY2(sway_->ok(), qPrintable(sway_->error()));
    }
    void cleanupTestCase() { sway_.reset(); }

    void growsAndResets() {
        WaylandIdleSource idle(kTimeoutMs, sway_->waylandSocket());
        QTRY_VERIFY(!idle.protocol().isEmpty());
        qInfo("idle protocol: %s", qPrintable(idle.protocol()));
        QVERIFY(moveCursor());
        // Reported idle after the timeout: from then on the timeout plus the time since.
        QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() >= kTimeoutMs / 1000.0, 5000);
        const double first = idle.idleSeconds();
        QTRY_VERIFY(idle.idleSeconds() >= first + 0.3);

        QVERIFY(moveCursor());
        QTRY_COMPARE(idle.idleSeconds(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() >= kTimeoutMs / 1000.0, 5000);
    }

    void compositorGoneAndBack() {
        WaylandIdleSource idle(kTimeoutMs, sway_->waylandSocket());
        QTRY_VERIFY(!idle.protocol().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() > 0, 5000);
        QSignalSpy changed(&idle, &WaylandIdleSource::changed);
        sway_->killCompositor();
        QTRY_VERIFY(idle.protocol().isEmpty());
        QCOMPARE(idle.idleSeconds(), 0.0);
        QVERIFY(changed.count() >= 1);
        QVERIFY2(sway_->restartCompositor(), qPrintable(sway_->error()));
        QTRY_VERIFY_WITH_TIMEOUT(!idle.protocol().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() > 0, 5000);
    }

    // KWin offers the protocol too; nothing touches its virtual seat, so idle only grows.
    void kwinIdleGrows() {
        TestCompositor kwin({.kind = TestCompositor::Kind::KWin});
        QVERIFY2(kwin.ok(), qPrintable(kwin.error()));
        WaylandIdleSource idle(kTimeoutMs, kwin.waylandSocket());
        QTRY_VERIFY_WITH_TIMEOUT(!idle.protocol().isEmpty(), 5000);
        qInfo("KWin idle protocol: %s", qPrintable(idle.protocol()));
        QTRY_VERIFY_WITH_TIMEOUT(idle.idleSeconds() >= kTimeoutMs / 1000.0, 5000);
        const double first = idle.idleSeconds();
        QTRY_VERIFY(idle.idleSeconds() >= first + 0.3);
    }

    void noCompositor() {
        WaylandIdleSource idle(kTimeoutMs, QStringLiteral("/nonexistent/wayland-9"));
        QTest::qWait(50);
        QVERIFY(idle.protocol().isEmpty());
        QCOMPARE(idle.idleSeconds(), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestWaylandIdle)
#include "tst_wayland_idle.moc"
