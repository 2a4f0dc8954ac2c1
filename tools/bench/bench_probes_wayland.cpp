// Cost of one observation on a Wayland backend (sway, KWin or GNOME Shell), against the real
// compositor running headless (tests/harness TestCompositor) with a test window in front;
// bench_probes is the X11 figure.
//   bench_probes_wayland [sway|kwin|gnome] [benchmark options]
// "Time" is wall time, "CPU" this thread's processor time. A backend keeps the compositor's
// reports current from its events (sway's IPC, the KWin script's or the shell extension's calls,
// Mutter's watches), so an observation reads only what is cached and costs no round trip; the
// screen lock still asks the buses. The events themselves are handled between ticks
// (BM_EventRoundTrip: one title change, from the test window's write to the backend having it,
// compositor included).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

#include "TestCompositor.h"
#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/KWinWindowSource.h"
#include "platform/linux/LinuxProbes.h"
#include "platform/linux/LinuxProcessTimes.h"
#include "platform/linux/WaylandIdleMonitor.h"
#include "platform/linux/WaylandIdleSource.h"

namespace {

// What one observation reads: the probes of the session, or on KWin the backend's parts.
struct Probes {
    corva::ActiveWindow* window = nullptr;
    corva::WindowAccess* access = nullptr;
    corva::IdleMonitor* idle = nullptr;
    corva::ProcessTimes* times = nullptr;
};
Probes* probes = nullptr;
corva::test::TestCompositor* compositor = nullptr;
qint64 windowPid = 0;

void BM_ProbeRound(benchmark::State& state) {
    for (auto _ : state) {
        bool locked = probes->idle->screenLocked();
        double idle = probes->idle->idleSeconds();
        auto info = probes->window->current();
        auto cpu = probes->times->cpuNanos(info ? info->pid : qint32(windowPid));
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(idle);
        benchmark::DoNotOptimize(locked);
        benchmark::DoNotOptimize(cpu);
    }
}
BENCHMARK(BM_ProbeRound);

void BM_ActiveWindow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(probes->window->current());
}
BENCHMARK(BM_ActiveWindow);

void BM_IdleSeconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(probes->idle->idleSeconds());
}
BENCHMARK(BM_IdleSeconds);

void BM_ScreenLocked(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(probes->idle->screenLocked());
}
BENCHMARK(BM_ScreenLocked);

void BM_EventRoundTrip(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        const QString title = QStringLiteral("bench title %1").arg(++n);
        compositor->setWindowTitle(windowPid, title);
        QDeadlineTimer deadline(5000);
        while (probes->window->current().value_or(corva::ActiveWindow::Info{}).windowTitle !=
                   title &&
               !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}
BENCHMARK(BM_EventRoundTrip)->UseRealTime()->Iterations(200);

// GNOME Shell finds the agent's extension only in the user's data folder, and reads it as that
// user (the compositor runs as another one here).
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
    using Kind = corva::test::TestCompositor::Kind;
    Kind kind = Kind::Sway;
    if (argc > 1 && argv[1][0] != '-') {
        const char* k = argv[1];
        if (std::strcmp(k, "kwin") == 0)
            kind = Kind::KWin;
        else if (std::strcmp(k, "gnome") == 0)
            kind = Kind::Gnome;
        else if (std::strcmp(k, "sway") != 0) {
            std::fprintf(stderr, "usage: %s [sway|kwin|gnome] [benchmark options]\n", argv[0]);
            return 64;
        }
        --argc;
        ++argv;
    }
    corva::test::TestCompositor wl({.kind = kind, .startNow = false});
    if (kind == Kind::Gnome &&
        !installExtensions(wl.homeDir() + QStringLiteral("/.local/share/gnome-shell/extensions"),
                           wl.uid())) {
        std::fprintf(stderr, "cannot install the shell extension\n");
        return 1;
    }
    if (!wl.start()) {
        std::fprintf(stderr, "compositor: %s\n", qPrintable(wl.error()));
        return 1;
    }
    compositor = &wl;
    wl.applyToThisProcess();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system-bus");
    Probes in;
    std::unique_ptr<corva::LinuxProbes> session;
    // KWin runs as the compositor's user here, so the script goes to a folder that user may read
    // instead of this process's runtime folder; otherwise these are the KDE backend's parts.
    corva::DesktopEntryIndex apps;
    corva::AppResolver resolver(apps);
    QTemporaryDir scripts;
    std::unique_ptr<corva::KWinWindowSource> kwin;
    std::unique_ptr<corva::WaylandIdleSource> kwinIdle;
    std::unique_ptr<corva::WaylandIdleMonitor> kwinIdleMonitor;
    corva::LinuxProcessTimes kwinTimes;
    if (kind == Kind::KWin) {
        QFile::setPermissions(scripts.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther);
        const QDBusConnection bus = QDBusConnection::sessionBus();
        kwin = std::make_unique<corva::KWinWindowSource>(bus, resolver, QString(), scripts.path());
        kwinIdle = std::make_unique<corva::WaylandIdleSource>();
        kwinIdleMonitor = std::make_unique<corva::WaylandIdleMonitor>(
            kwinIdle.get(), QDBusConnection::systemBus(), bus);
        in = {kwin.get(), kwin.get(), kwinIdleMonitor.get(), &kwinTimes};
    } else {
        session = std::make_unique<corva::LinuxProbes>();
        in = {&session->window(), &session->access(), &session->idle(), &session->times()};
    }
    probes = &in;
    windowPid = wl.openWindow(QStringLiteral("org.corva.Bench"), QStringLiteral("bench — 80×24"));
    QDeadlineTimer deadline(30000);
    while (!probes->window->current() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!probes->window->current()) {
        std::fprintf(stderr, "the backend sees no window (access: %d)\n",
                     int(probes->access->isTrusted()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    probes = nullptr;
    return 0;
}
