// Process CPU from the real /proc: a process that keeps one core busy reads about 100 percent
// through ProcessCPU, and one that has exited gives no value.
#include <QDateTime>
#include <QProcess>
#include <QtTest>

#include "capture/ProcessCPU.h"
#include "platform/linux/LinuxProcessTimes.h"

using namespace corva;

namespace {
Timestamp now()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}
}  // namespace

class TestLinuxProcessTimes : public QObject {
    Q_OBJECT
private slots:
    void spinningChildReadsAboutOneCore();
    void sleepingChildReadsAboutZero();
    void exitedProcessGivesNoValue();
};

void TestLinuxProcessTimes::spinningChildReadsAboutOneCore()
{
    QProcess spin;
    spin.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    QVERIFY(spin.waitForStarted());
    const qint32 pid = qint32(spin.processId());
    LinuxProcessTimes times;
    ProcessCPU cpu(times);
    QCOMPARE(cpu.percent(pid, now()), 0.0);  // the first reading only sets the baseline
    QTest::qWait(1000);
    const double percent = cpu.percent(pid, now());
    spin.kill();
    spin.waitForFinished();
    // A loaded machine may give the loop less than a whole core, never much more.
    QVERIFY2(percent > 50 && percent < 115, qPrintable(QString::number(percent)));
}

void TestLinuxProcessTimes::sleepingChildReadsAboutZero()
{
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

void TestLinuxProcessTimes::exitedProcessGivesNoValue()
{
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

QTEST_GUILESS_MAIN(TestLinuxProcessTimes)
#include "tst_linuxprocesstimes.moc"
