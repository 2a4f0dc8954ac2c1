// Cost of one observation on the KWin and GNOME Shell backends, each against the real
// compositor running headless with a test window in front:
//   bench_wayland_probes kwin|gnome [benchmark options]
// A reading only looks at what the compositor last reported (the script's or the extension's
// calls, Mutter's watches arrive on the event loop in between), so it costs no round trip; the
// screen lock still asks the buses. "Time" is wall time, "CPU" this thread's processor time.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "TestCompositor.h"
#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/GnomeShellWindowSource.h"
#include "platform/linux/KWinWindowSource.h"
#include "platform/linux/LinuxProcessTimes.h"
#include "platform/linux/MutterIdleTime.h"
#include "platform/linux/WaylandIdleMonitor.h"

using corva::test::TestCompositor;

namespace {

corva::WindowSource* window = nullptr;
corva::IdleMonitor* idle = nullptr;
corva::LinuxProcessTimes* times = nullptr;

void BM_ObservationRound(benchmark::State& state) {
    for (auto _ : state) {
        auto info = window->current();
        double seconds = idle->idleSeconds();
        bool locked = idle->screenLocked();
        auto cpu = times->cpuNanos(info ? info->pid : 0);
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(seconds);
        benchmark::DoNotOptimize(locked);
        benchmark::DoNotOptimize(cpu);
    }
}
BENCHMARK(BM_ObservationRound);

void BM_ActiveWindow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(window->current());
}
BENCHMARK(BM_ActiveWindow);

void BM_IdleSeconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(idle->idleSeconds());
}
BENCHMARK(BM_IdleSeconds);

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

bool installExtensions(const QString& to, uid_t uid) {
    const QString from = QStringLiteral(CORVA_GNOME_EXTENSIONS);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        QDir().mkpath(QFileInfo(dst).path());
        if (!QFile::copy(src, dst)) return false;
    }
    QDirIterator all(QFileInfo(to).path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
    while (all.hasNext())
        if (::chown(all.next().toLocal8Bit().constData(), uid, uid) != 0) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which != QLatin1String("kwin") && which != QLatin1String("gnome")) {
        std::fprintf(stderr, "usage: bench_wayland_probes kwin|gnome [benchmark options]\n");
        return 64;
    }
    const bool gnome = which == QLatin1String("gnome");
    TestCompositor wl({.kind = gnome ? TestCompositor::Kind::Gnome : TestCompositor::Kind::KWin,
                       .startNow = false});
    if (gnome &&
        !installExtensions(wl.homeDir() + QStringLiteral("/.local/share/gnome-shell/extensions"),
                           wl.uid())) {
        std::fprintf(stderr, "cannot install the shell extension\n");
        return 1;
    }
    if (!wl.start()) {
        std::fprintf(stderr, "compositor: %s\n", qPrintable(wl.error()));
        return 1;
    }
    wl.applyToThisProcess();
    const QDBusConnection bus = QDBusConnection::sessionBus();

    corva::DesktopEntryIndex apps;
    corva::AppResolver resolver(apps);
    QTemporaryDir scripts;  // KWin runs as another user here: a folder it may read
    QFile::setPermissions(scripts.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
    std::unique_ptr<corva::WindowSource> source;
    std::unique_ptr<corva::IdleSource> idleSource;
    if (gnome) {
        source = std::make_unique<corva::GnomeShellWindowSource>(bus, resolver);
        idleSource = std::make_unique<corva::MutterIdleTime>(bus);
    } else {
        source =
            std::make_unique<corva::KWinWindowSource>(bus, resolver, QString(), scripts.path());
    }
    corva::WaylandIdleMonitor idleMonitor(idleSource.get(), QDBusConnection::systemBus(), bus);
    corva::LinuxProcessTimes processTimes;
    window = source.get();
    idle = &idleMonitor;
    times = &processTimes;

    if (wl.openWindow(QStringLiteral("org.corva.bench.window"), QStringLiteral("bench window")) <=
            0 ||
        !waitUntil([&] { return source->isTrusted() && source->current().has_value(); }, 30000)) {
        std::fprintf(stderr, "no active window seen\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window = nullptr;
    idle = nullptr;
    times = nullptr;
    return 0;
}
