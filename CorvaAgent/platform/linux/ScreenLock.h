#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/linux/XcbConnection.h"

namespace corva {

// Whether the session's screen is locked, from the first source that answers: logind's
// LockedHint (system bus), GNOME's then the freedesktop screen saver (session bus), the
// root window's _SCREENSAVER_STATUS; false when none answers. Each D-Bus call waits at
// most 250 ms; a source that did not answer is left alone for a minute, or until its
// service appears on the bus.
class ScreenLock {
  public:
    ScreenLock(XcbConnection& conn, QDBusConnection systemBus, QDBusConnection sessionBus);
    // Without the X server's root property: a Wayland session asks the buses only.
    ScreenLock(QDBusConnection systemBus, QDBusConnection sessionBus);

    bool locked();

    static constexpr int kCallTimeoutMs = 250;
    static constexpr auto kRetryAbsent = std::chrono::seconds(60);

  private:
    enum Source { Logind, Gnome, Freedesktop, SourceCount };
    std::optional<bool> ask(Source s);
    std::optional<bool> rootProperty();

    XcbConnection* conn_;
    QDBusConnection system_;
    QDBusConnection session_;
    std::array<std::chrono::steady_clock::time_point, SourceCount> skipUntil_{};
    std::array<std::unique_ptr<QDBusServiceWatcher>, SourceCount> watchers_;
};

}  // namespace corva
