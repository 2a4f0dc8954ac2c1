// Process CPU from the real /proc: a process that keeps one core busy reads about 100 percent
// through ProcessCPU, and one that has exited gives no value.
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "capture/ProcessCPU.h"
#include "platform/linux/LinuxProcessTimes.h"

using namespace corva;

namespace {
Timestamp now() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}
}  // namespace

class TestLinuxProcessTimes : public QObject {
    Q_OBJECT
  private slots:
    void spinningChildReadsAboutOneCore();
    void sleepingChildReadsAboutZero();
    void exitedProcessGivesNoValue();
    void switchingBetweenProcesses();
};

// The scheduler's own account of the child's time on a processor (first field of
// /proc/PID/schedstat, nanoseconds): an independent witness for what ProcessCPU reports.
double scheduledSeconds(qint32 pid) {
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble() / 1e9;
}

void TestLinuxProcessTimes::spinningChildReadsAboutOneCore() {
    QProcess spin;
    spin.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    QVERIFY(spin.waitForStarted());
    const qint32 pid = qint32(spin.processId());
    LinuxProcessTimes times;
    ProcessCPU cpu(times);
    const Timestamp t0 = now();
    const double s0 = scheduledSeconds(pid);
    QCOMPARE(cpu.percent(pid, t0), 0.0);  // the first reading only sets the baseline
    QTest::qWait(1000);
    const Timestamp t1 = now();
    const double percent = cpu.percent(pid, t1);
    const double s1 = scheduledSeconds(pid);
    spin.kill();
    spin.waitForFinished();
    // On an idle machine the loop keeps a core busy; on a loaded one it gets less, and the
    // reading must follow what the scheduler gave it (clock ticks are 10 ms: a few percent).
    QVERIFY2(s0 >= 0 && s1 > s0, "no schedstat for the child");
    const double scheduled = (s1 - s0) / (t1 - t0) * 100;
    QVERIFY2(percent > 5 && percent < 115, qPrintable(QString::number(percent)));
    QVERIFY2(qAbs(percent - scheduled) < 10,
             qPrintable(QStringLiteral("%1 against %2").arg(percent).arg(scheduled)));
}

void TestLinuxProcessTimes::sleepingChildReadsAboutZero() {
    QProcess idle;
    idle.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(idle.waitForStarted());
    const qint32 pid = qint32(idle.processId());
    LinuxProcessTimes times;
    ProcessCPU cpu(times);
    cpu.percent(pid, now());
    QTest::qWait(300);
    const double percent = cpu.percent(pid, now());
    idle.kill();
    idle.waitForFinished();
    QVERIFY2(percent >= 0 && percent < 10, qPrintable(QString::number(percent)));
}

void TestLinuxProcessTimes::exitedProcessGivesNoValue() {
    QProcess p;
    p.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(p.waitForStarted());
    const qint32 pid = qint32(p.processId());
    LinuxProcessTimes times;
    ProcessCPU cpu(times);
    QVERIFY(times.cpuNanos(pid).has_value());
    cpu.percent(pid, now());
    p.kill();
    QVERIFY(p.waitForFinished());
    QVERIFY(!times.cpuNanos(pid).has_value());
    QCOMPARE(cpu.percent(pid, now() + 3), 0.0);
}

// The file of the last process stays open between readings; going back and forth between two
// processes must still read each one's own, growing figures.
void TestLinuxProcessTimes::switchingBetweenProcesses() {
    QProcess spin, idle;
    spin.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    idle.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(spin.waitForStarted() && idle.waitForStarted());
    LinuxProcessTimes times;
    const qint32 a = qint32(spin.processId()), b = qint32(idle.processId());
    std::optional<quint64> lastA, lastB;
    for (int round = 0; round < 4; ++round) {
        const auto va = times.cpuNanos(a);
        const auto vb = times.cpuNanos(b);
        QVERIFY(va && vb);
        if (lastA) QVERIFY(*va >= *lastA);
        if (lastB) QVERIFY(*vb >= *lastB);
        lastA = va;
        lastB = vb;
        QTest::qWait(150);
    }
    // The busy one has really been read afresh each time, not from a stale copy.
    QVERIFY(*lastA > 0);
    QVERIFY(*times.cpuNanos(a) > *times.cpuNanos(b));
    spin.kill();
    idle.kill();
    spin.waitForFinished();
    idle.waitForFinished();
    QVERIFY(!times.cpuNanos(a));
    QVERIFY(!times.cpuNanos(b));
}

QTEST_GUILESS_MAIN(TestLinuxProcessTimes)
#include "tst_linuxprocesstimes.moc"
