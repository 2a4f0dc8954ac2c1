// Cost of one sampler tick with the real Linux probes and a real store, against the X server
// named by DISPLAY: bench_tick [TICKS] prints wall and CPU time per tick, then per observation
// alone (the four probe readings, nothing stored). tools/bench/report.sh
// also runs it under callgrind (counting only inside Sampler::tick) for instructions per tick.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    corva::Store store(dir.path());
    corva::LinuxProbes probes;
    // A clock that advances 3 s a tick, so sessions grow and are cut at 600 s as in real use.
    double now = 1.7e9;
    corva::Sampler sampler(store, 3.0, {probes.window(), probes.idle(), probes.times()},
                           [&now] { return now += 3.0; });
    sampler.tick();  // warm-up: first connection use, desktop-entry index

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
