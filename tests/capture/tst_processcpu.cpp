#include <QTest>
#include <map>

#include "capture/ProcessCPU.h"

using namespace corva;

namespace {

class ScriptedTimes : public ProcessTimes {
  public:
    std::map<qint32, quint64> nanos;  // absent: the process is gone
    std::optional<quint64> cpuNanos(qint32 pid) override {
        const auto it = nanos.find(pid);
        if (it == nanos.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace

class TestProcessCPU : public QObject {
    Q_OBJECT
  private slots:
    void secondReading_data() {
        QTest::addColumn<double>("firstNanos");
        QTest::addColumn<double>("secondNanos");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("expected");
        QTest::newRow("1.5 s in 3 s") << 0.0 << 1.5e9 << 3.0 << 50.0;
        QTest::newRow("two processors busy") << 1e9 << 7e9 << 3.0 << 200.0;
        QTest::newRow("four processors busy") << 0.0 << 12e9 << 3.0 << 400.0;
        QTest::newRow("counter went backwards") << 5e9 << 1e9 << 3.0 << 0.0;
        QTest::newRow("same instant") << 0.0 << 1e9 << 0.0 << 0.0;
        QTest::newRow("clock went backwards") << 0.0 << 1e9 << -3.0 << 0.0;
    }
    void secondReading() {
        QFETCH(double, firstNanos);
        QFETCH(double, secondNanos);
        QFETCH(double, elapsed);
        QFETCH(double, expected);
        ScriptedTimes times;
        ProcessCPU cpu(times);
        times.nanos[7] = quint64(firstNanos);
        QCOMPARE(cpu.percent(7, 1000.0), 0.0);
        QCOMPARE(cpu.lastByPID.value(7).cpuNanos, quint64(firstNanos));
        times.nanos[7] = quint64(secondNanos);
        QCOMPARE(cpu.percent(7, 1000.0 + elapsed), expected);
        // Every reading replaces the stored one.
        QCOMPARE(cpu.lastByPID.value(7).cpuNanos, quint64(secondNanos));
        QCOMPARE(cpu.lastByPID.value(7).at, 1000.0 + elapsed);
    }

    void sameInstantRestartsTheInterval() {
        ScriptedTimes times;
        ProcessCPU cpu(times);
        times.nanos[7] = 0;
        cpu.percent(7, 10.0);
        times.nanos[7] = 1'000'000'000;
        QCOMPARE(cpu.percent(7, 10.0), 0.0);
        times.nanos[7] = 1'500'000'000;
        QCOMPARE(cpu.percent(7, 11.0), 50.0);
    }

    void goneProcessIsForgotten() {
        ScriptedTimes times;
        ProcessCPU cpu(times);
        times.nanos[7] = 1'000'000'000;
        times.nanos[8] = 0;
        cpu.percent(7, 0.0);
        cpu.percent(8, 0.0);
        times.nanos.erase(7);
        QCOMPARE(cpu.percent(7, 3.0), 0.0);
        QVERIFY(!cpu.lastByPID.contains(7));
        QVERIFY(cpu.lastByPID.contains(8));
        // A new process under the reused id starts with a first reading again.
        times.nanos[7] = 9'000'000'000;
        QCOMPARE(cpu.percent(7, 6.0), 0.0);
        times.nanos[7] = 9'300'000'000;
        QCOMPARE(cpu.percent(7, 9.0), 10.0);
    }
};

QTEST_GUILESS_MAIN(TestProcessCPU)
#include "tst_processcpu.moc"
