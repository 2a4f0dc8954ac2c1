// Cost of one sampler tick with the real Linux probes and a real store, against the X server
// named by DISPLAY: bench_tick [TICKS] prints wall and CPU time per tick, then per observation
// alone (the four probe readings, nothing stored), back to back; bench_tick --cold STEPS the
// same with 3 s of sleep before each step, as the agent lives. tools/bench/report.sh
// also runs it under callgrind (counting only inside Sampler::tick) for instructions per tick.
#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "capture/Sampler.h"
#include "platform/linux/LinuxProbes.h"
#include "storage/Store.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Voluntary context switches of this thread so far: each is a wait for something.
double threadWaits() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_nvcsw);
}

double median(QList<double> v) {
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int ticks = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    corva::Store store(dir.path());
    corva::LinuxProbes probes;
    // A clock that advances 3 s a tick, so sessions grow and are cut at 600 s as in real use.
    double now = 1.7e9;
    corva::Sampler sampler(store, 3.0, {probes.window(), probes.idle(), probes.times()},
                           [&now] { return now += 3.0; });
    sampler.tick();  // warm-up: first connection use, desktop-entry index

    // --cold N: as in the running agent, asleep 3 s before each step, so that caches are cold
    // as they are there. Even steps are whole ticks, odd ones the four readings alone, timed
    // one by one; medians of each.
    if (argc > 2 && QByteArray(argv[1]) == "--cold") {
        const int steps = std::atoi(argv[2]);
        QList<double> tickUs, observeUs, lockUs, idleUs, windowUs, timesUs, tickWaits, lockWaits,
            idleWaits, windowWaits, timesWaits;
        for (int i = 0; i < steps; ++i) {
            timespec pause{3, 0};
            while (nanosleep(&pause, &pause) != 0) {
            }
            const double w0 = threadWaits();
            const double c0 = threadCpuUs();
            if (i % 2 == 0) {
                sampler.tick();
                tickUs << threadCpuUs() - c0;
                tickWaits << threadWaits() - w0;
                continue;
            }
            // In the sampler's order.
            (void)probes.idle().screenLocked();
            const double c1 = threadCpuUs();
            const double w1 = threadWaits();
            (void)probes.idle().idleSeconds();
            const double c2 = threadCpuUs();
            const double w2 = threadWaits();
            const auto w = probes.window().current();
            const double c3 = threadCpuUs();
            const double w3 = threadWaits();
            if (w && w->pid > 0) (void)probes.times().cpuNanos(w->pid);
            const double c4 = threadCpuUs();
            const double w4 = threadWaits();
            lockWaits << w1 - w0;
            idleWaits << w2 - w1;
            windowWaits << w3 - w2;
            timesWaits << w4 - w3;
            observeUs << c4 - c0;
            lockUs << c1 - c0;
            idleUs << c2 - c1;
            windowUs << c3 - c2;
            timesUs << c4 - c3;
        }
        std::printf(
            "cold_steps=%d\ncold_tick_cpu_us=%.1f\ncold_observe_cpu_us=%.1f\n"
            "cold_lock_us=%.1f\ncold_idle_us=%.1f\ncold_window_us=%.1f\ncold_times_us=%.1f\n",
            steps, median(tickUs), median(observeUs), median(lockUs), median(idleUs),
            median(windowUs), median(timesUs));
        const auto mean = [](const QList<double>& v) {
            double sum = 0;
            for (double x : v) sum += x;
            return v.isEmpty() ? 0.0 : sum / double(v.size());
        };
        // Mean, not median: a wait that comes every few ticks counts too.
        std::printf(
            "cold_tick_waits=%.2f\ncold_lock_waits=%.2f\ncold_idle_waits=%.2f\n"
            "cold_window_waits=%.2f\ncold_times_waits=%.2f\n",
            mean(tickWaits), mean(lockWaits), mean(idleWaits), mean(windowWaits), mean(timesWaits));
        return 0;
    }

    // What a tick writes: the log's growth over 200 ticks (well before SQLite's automatic
    // checkpoint at 1,000 pages starts to reuse the file).
    const QString wal = dir.filePath(QStringLiteral("corva.sqlite-wal"));
    const qint64 wal0 = QFileInfo(wal).size();
    for (int i = 0; i < 200; ++i) sampler.tick();
    std::printf("wal_bytes_per_tick=%.0f\n", double(QFileInfo(wal).size() - wal0) / 200.0);

    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    for (int i = 0; i < ticks; ++i) sampler.tick();
    const double wallUs = double(wall.nsecsElapsed()) / 1e3 / ticks;
    const double cpuUs = (cpuSeconds() - cpu0) * 1e6 / ticks;
    std::printf("ticks=%d\ntick_wall_us=%.1f\ntick_cpu_us=%.1f\nrows=%d\n", ticks, wallUs, cpuUs,
                store.pendingCount());

    // The observation alone, what a poller that stores nothing does: the four readings.
    const double obs0 = cpuSeconds();
    wall.restart();
    for (int i = 0; i < ticks; ++i) {
        const auto w = probes.window().current();
        (void)probes.idle().idleSeconds();
        (void)probes.idle().screenLocked();
        if (w && w->pid > 0) (void)probes.times().cpuNanos(w->pid);
    }
    std::printf("observe_wall_us=%.1f\nobserve_cpu_us=%.1f\n",
                double(wall.nsecsElapsed()) / 1e3 / ticks, (cpuSeconds() - obs0) * 1e6 / ticks);
    return 0;
}
