#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/linux/WindowSource.h"

struct wl_callback;
struct wl_display;
struct wl_registry;
struct wl_seat;
struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;
struct org_kde_kwin_idle;
struct org_kde_kwin_idle_timeout;

namespace corva {

// Idle time from the compositor's idle-notification protocol: ext-idle-notify-v1 where it is
// offered, else org_kde_kwin_idle. The compositor says when the user has been idle for the
// timeout and when input came again; idle seconds are the time since that report plus the
// timeout, 0 after activity. The connection ($WAYLAND_DISPLAY) is read on the main thread's
// event loop, so a reading only looks at the clock. While the compositor is gone (or offers
// neither protocol) the reading is 0, and the source connects again every second.
class WaylandIdleSource : public QObject, public IdleSource {
    Q_OBJECT
  public:
    static constexpr int kDefaultTimeoutMs = 5000;
    static constexpr int kRetryMs = 1000;

    // `display` as for wl_display_connect (a name in $XDG_RUNTIME_DIR or a path); empty:
    // $WAYLAND_DISPLAY.
    explicit WaylandIdleSource(int timeoutMs = kDefaultTimeoutMs, QString display = {},
                               QObject* parent = nullptr);
    ~WaylandIdleSource() override;

    double idleSeconds() override;

    // The protocol in use ("ext-idle-notify-v1", "org_kde_kwin_idle"), empty while there is
    // none: not connected yet, the compositor gone, or neither offered.
    QString protocol() const;

  signals:
    // The compositor reported idle or activity, or the connection came or went.
    void changed();

  private:
    friend struct WaylandIdleCallbacks;
    struct Wl;
    void connectNow();
    void drop();
    void onReadable();
    void subscribe();
    void setIdle(bool idle);

    int timeoutMs_;
    QString display_;
    std::unique_ptr<Wl> wl_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
    std::optional<std::chrono::steady_clock::time_point> idleSince_;
};

}  // namespace corva
