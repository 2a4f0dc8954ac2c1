#include "platform/linux/LinuxProbes.h"

#include <QDBusConnection>
#include <QTimer>

#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/LinuxProcessTimes.h"
#include "platform/linux/LinuxWindowAccess.h"
#include "platform/linux/WaylandBackends.h"
#include "platform/linux/WaylandIdleMonitor.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11IdleMonitor.h"
#include "platform/linux/XcbConnection.h"

namespace corva {

namespace {
// A batch puts the drain off by restarting its timer, which costs about 10 µs with cold
// caches. Doing so at most once in kDrainEvery - kDrainAfter keeps the drain from firing while
// ticks run, and lets it fire 20 to 30 s after the last batch, when drainIfIdle finds the
// connection idle.
constexpr auto kDrainEvery = std::chrono::seconds(30);
constexpr auto kPutOffAtMostEvery = kDrainEvery - XcbConnection::kDrainAfter;
}  // namespace

struct LinuxProbes::Impl {
    DesktopSession session;
    DesktopEntryIndex apps;
    LinuxProcessTimes times;

    // X11 session. The drain reads the connection's events while no tick does (a pause, no
    // access); the batches put it off, so that while ticks run it never wakes the agent.
    QTimer drain;
    std::chrono::steady_clock::time_point drainPutOff{};
    std::unique_ptr<XcbConnection> conn;

    // Wayland session.
    std::unique_ptr<AppResolver> resolver;
    WaylandBackend backend;

    std::unique_ptr<ActiveWindow> window;
    std::unique_ptr<IdleMonitor> idle;
    std::unique_ptr<WindowAccess> access;
    ActiveWindow* windowRef = nullptr;
    WindowAccess* accessRef = nullptr;

    explicit Impl(const DesktopSession& s) : session(s) {
        if (!session.isWayland()) {
            conn = std::make_unique<XcbConnection>();
            window = std::make_unique<X11ActiveWindow>(*conn, apps);
            idle = std::make_unique<X11IdleMonitor>(*conn, QDBusConnection::systemBus(),
                                                    QDBusConnection::sessionBus());
            access = std::make_unique<LinuxWindowAccess>(*conn);
            drain.setInterval(kDrainEvery);
            QObject::connect(&drain, &QTimer::timeout, [c = conn.get()] { c->drainIfIdle(); });
            drain.start();
            conn->setBatchObserver([this] {
                const auto now = std::chrono::steady_clock::now();
                if (now - drainPutOff < kPutOffAtMostEvery) return;
                drainPutOff = now;
                drain.start();
            });
            windowRef = window.get();
            accessRef = access.get();
            return;
        }
        resolver = std::make_unique<AppResolver>(apps);
        backend = makeWaylandBackend(session, {*resolver, QDBusConnection::sessionBus()});
        if (!backend.window) backend.window = std::make_unique<NoWindowSource>();
        windowRef = backend.window.get();
        accessRef = backend.window.get();
        idle = std::make_unique<WaylandIdleMonitor>(
            backend.idle.get(), QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    }
};

LinuxProbes::LinuxProbes() : LinuxProbes(DesktopSession::detect()) {}
LinuxProbes::LinuxProbes(const DesktopSession& session) : d(std::make_unique<Impl>(session)) {}
LinuxProbes::~LinuxProbes() = default;

const DesktopSession& LinuxProbes::session() const {
    return d->session;
}
ActiveWindow& LinuxProbes::window() {
    return *d->windowRef;
}
IdleMonitor& LinuxProbes::idle() {
    return *d->idle;
}
ProcessTimes& LinuxProbes::times() {
    return d->times;
}
WindowAccess& LinuxProbes::access() {
    return *d->accessRef;
}

}  // namespace corva
