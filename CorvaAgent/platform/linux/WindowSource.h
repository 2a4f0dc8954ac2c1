#pragma once

#include "capture/Probes.h"
#include "platform/linux/AppResolver.h"

namespace corva {

// What a Wayland compositor backend provides to the sampler: the window in front, as the
// compositor reports it, and whether the compositor answers at all (window access). A backend
// keeps the compositor's last report current from its own events on the main thread's event
// loop, so that current() and isTrusted() only read what is cached.
class WindowSource : public ActiveWindow, public WindowAccess {};

// The window in front as a compositor reported it, its application named by `apps` as on every
// other desktop.
inline ActiveWindow::Info reportedWindow(AppResolver& apps, const AppHints& hints,
                                         const QString& title) {
    const AppResolver::App app = apps.resolve(hints);
    return ActiveWindow::Info{app.bundleID, app.appName, hints.pid, title};
}

// The idle time a compositor reports (seconds since the user's last input); 0 while it does
// not answer, since nothing then says the user is away.
class IdleSource {
  public:
    virtual ~IdleSource() = default;
    virtual double idleSeconds() = 0;
};

// A Wayland session without an answering backend: nothing is in front and there is no access,
// so the sampler stores nothing.
class NoWindowSource : public WindowSource {
  public:
    std::optional<Info> current() override { return std::nullopt; }
    bool isTrusted() override { return false; }
};

}  // namespace corva
