// Cost of the Linux probes the sampler reads every tick, against a real X server (a private
// Xvfb + openbox desktop with an xterm in front). "Time" is wall time, "CPU" this thread's
// processor time; the X server's own work is not in either.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "TestDesktop.h"
#include "platform/linux/LinuxProbes.h"

namespace {

corva::LinuxProbes* probes = nullptr;
qint32 frontPid = 0;

void BM_ProbeRound(benchmark::State& state) {
    for (auto _ : state) {
        auto info = probes->window().current();
        double idle = probes->idle().idleSeconds();
        bool locked = probes->idle().screenLocked();
        auto cpu = probes->times().cpuNanos(info ? info->pid : frontPid);
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(idle);
        benchmark::DoNotOptimize(locked);
        benchmark::DoNotOptimize(cpu);
    }
}
BENCHMARK(BM_ProbeRound);

void BM_ActiveWindow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(probes->window().current());
}
BENCHMARK(BM_ActiveWindow);

void BM_IdleSeconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(probes->idle().idleSeconds());
}
BENCHMARK(BM_IdleSeconds);

void BM_ScreenLocked(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(probes->idle().screenLocked());
}
BENCHMARK(BM_ScreenLocked);

void BM_ProcessTimes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(probes->times().cpuNanos(frontPid));
}
BENCHMARK(BM_ProcessTimes);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    corva::test::TestDesktop desk;
    if (!desk.ok()) {
        std::fprintf(stderr, "test desktop: %s\n", qPrintable(desk.error()));
        return 1;
    }
    desk.applyToThisProcess();
    const qint64 pid = desk.spawn(QStringLiteral("xterm"),
                                  {QStringLiteral("-T"), QStringLiteral("bench — 80×24")});
    QString id;
    desk.run(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
              QString::number(pid)},
             &id);
    id = id.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    if (desk.run(QStringLiteral("xdotool"),
                 {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}) != 0) {
        std::fprintf(stderr, "could not activate the xterm\n");
        return 1;
    }
    frontPid = qint32(pid);
    auto p = std::make_unique<corva::LinuxProbes>();
    probes = p.get();
    if (!probes->window().current()) {
        std::fprintf(stderr, "no active window seen\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    probes = nullptr;
    return 0;
}
