#pragma once

#include <memory>

#include "cli/CliPlatform.h"
#include "platform/linux/InstanceLock.h"

namespace corva {

// The instance locks (the data folder's, and the session's in $XDG_RUNTIME_DIR), the X display or
// Wayland socket, the agent's name on the session bus, /etc/corva-agent/defaults.json.
class LinuxCliPlatform : public CliPlatform {
  public:
    LockResult acquireInstanceLock() override;
    bool agentRunning() override { return InstanceLock::isHeld(lock_.path()); }
    // The lock that could not be had, after acquireInstanceLock() said so; else the data
    // folder's.
    QString instanceLockPath() override {
        return unavailablePath_.isEmpty() ? lock_.path() : unavailablePath_;
    }
    bool displayAvailable() override;
    QString systemDefaultsFile() override;
    bool activateRunningAgent() override;
    bool serveActivation(QObject* context, std::function<void()> activate) override;

  private:
    InstanceLock lock_;
    std::unique_ptr<InstanceLock> sessionLock_;
    QString unavailablePath_;
};

}  // namespace corva
