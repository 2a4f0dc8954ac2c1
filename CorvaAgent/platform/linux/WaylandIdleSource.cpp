#include "platform/linux/WaylandIdleSource.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace corva {

struct WaylandIdleSource::Wl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_callback* sync = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* extNotifier = nullptr;
    ext_idle_notification_v1* extNote = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    org_kde_kwin_idle_timeout* kdeNote = nullptr;
    QString protocol;

    ~Wl() {
        if (extNote) ext_idle_notification_v1_destroy(extNote);
        if (extNotifier) ext_idle_notifier_v1_destroy(extNotifier);
        if (kdeNote) org_kde_kwin_idle_timeout_release(kdeNote);
        if (kdeIdle) org_kde_kwin_idle_destroy(kdeIdle);
        if (seat) wl_seat_destroy(seat);
        if (sync) wl_callback_destroy(sync);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }
};

// libwayland's listeners are C callbacks; they reach the source through their data pointer.
struct WaylandIdleCallbacks {
    static WaylandIdleSource& self(void* data) { return *static_cast<WaylandIdleSource*>(data); }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
        WaylandIdleSource::Wl& wl = *self(data).wl_;
        // Version 1 of each is all that is needed; the first seat is the user's.
        if (!wl.seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            wl.seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!wl.extNotifier &&
                 std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
            wl.extNotifier = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
        else if (!wl.kdeIdle && std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
            wl.kdeIdle = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    static void syncDone(void* data, wl_callback* cb, uint32_t) {
        WaylandIdleSource& s = self(data);
        wl_callback_destroy(cb);
        s.wl_->sync = nullptr;
        s.subscribe();
    }

    static void extIdled(void* data, ext_idle_notification_v1*) { self(data).setIdle(true); }
    static void extResumed(void* data, ext_idle_notification_v1*) { self(data).setIdle(false); }
    static void kdeIdle(void* data, org_kde_kwin_idle_timeout*) { self(data).setIdle(true); }
    static void kdeResumed(void* data, org_kde_kwin_idle_timeout*) { self(data).setIdle(false); }
};

namespace {
const wl_registry_listener kRegistry = {WaylandIdleCallbacks::global,
                                        WaylandIdleCallbacks::globalRemove};
const wl_callback_listener kSync = {WaylandIdleCallbacks::syncDone};
const ext_idle_notification_v1_listener kExt = {WaylandIdleCallbacks::extIdled,
                                                WaylandIdleCallbacks::extResumed};
const org_kde_kwin_idle_timeout_listener kKde = {WaylandIdleCallbacks::kdeIdle,
                                                 WaylandIdleCallbacks::kdeResumed};
}  // namespace

WaylandIdleSource::WaylandIdleSource(int timeoutMs, QString display, QObject* parent)
    : QObject(parent),
      timeoutMs_(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs),
      display_(std::move(display)) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &WaylandIdleSource::connectNow);
    connectNow();
}

WaylandIdleSource::~WaylandIdleSource() {
    notifier_.reset();
    wl_.reset();
}

QString WaylandIdleSource::protocol() const {
    return wl_ ? wl_->protocol : QString();
}

double WaylandIdleSource::idleSeconds() {
    if (!wl_ || !idleSince_) return 0.0;
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - *idleSince_;
    return since.count() + timeoutMs_ / 1000.0;
}

void WaylandIdleSource::connectNow() {
    if (wl_) return;
    const QByteArray name = display_.toLocal8Bit();
    // A local socket: it connects at once or not at all.
    wl_display* display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        retry_.start();
        return;
    }
    wl_ = std::make_unique<Wl>();
    wl_->display = display;
    wl_->registry = wl_display_get_registry(display);
    wl_registry_add_listener(wl_->registry, &kRegistry, this);
    // The reply to a sync comes after every global of the first announcement.
    wl_->sync = wl_display_sync(display);
    wl_callback_add_listener(wl_->sync, &kSync, this);
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &WaylandIdleSource::onReadable);
    if (wl_display_flush(display) < 0 && errno != EAGAIN) drop();
}

void WaylandIdleSource::subscribe() {
    Wl& wl = *wl_;
    if (wl.seat && wl.extNotifier) {
        wl.extNote = ext_idle_notifier_v1_get_idle_notification(wl.extNotifier,
                                                                uint32_t(timeoutMs_), wl.seat);
        ext_idle_notification_v1_add_listener(wl.extNote, &kExt, this);
        wl.protocol = QStringLiteral("ext-idle-notify-v1");
    } else if (wl.seat && wl.kdeIdle) {
        wl.kdeNote = org_kde_kwin_idle_get_idle_timeout(wl.kdeIdle, wl.seat, uint32_t(timeoutMs_));
        org_kde_kwin_idle_timeout_add_listener(wl.kdeNote, &kKde, this);
        wl.protocol = QStringLiteral("org_kde_kwin_idle");
    } else {
        // Neither protocol: idle stays 0 while this compositor runs; the connection stays open
        // only to see it go.
        return;
    }
    wl_display_flush(wl.display);
    emit changed();
}

void WaylandIdleSource::setIdle(bool idle) {
    if (idle)
        idleSince_ = std::chrono::steady_clock::now();
    else
        idleSince_.reset();
    emit changed();
}

void WaylandIdleSource::onReadable() {
    if (!wl_) return;
    wl_display* d = wl_->display;
    while (wl_display_prepare_read(d) != 0) {
        if (wl_display_dispatch_pending(d) < 0) {
            drop();
            return;
        }
        if (!wl_) return;
    }
    // The socket is readable, so this does not wait; an end of stream is an error.
    if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0 ||
        wl_display_get_error(d) != 0) {
        drop();
        return;
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) drop();
}

void WaylandIdleSource::drop() {
    const bool had = wl_ && !wl_->protocol.isEmpty();
    notifier_.reset();
    wl_.reset();
    idleSince_.reset();
    retry_.start();
    if (had) emit changed();
}

}  // namespace corva
