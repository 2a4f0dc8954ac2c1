#pragma once

#include "cli/CliPlatform.h"
#include "platform/linux/InstanceLock.h"

namespace corva {

// The instance lock in $XDG_RUNTIME_DIR, the X display or Wayland socket, the agent's name on
// the session bus, /etc/corva-agent/defaults.json.
class LinuxCliPlatform : public CliPlatform {
  public:
    LockResult acquireInstanceLock() override;
    bool agentRunning() override { return InstanceLock::isHeld(lock_.path()); }
    QString instanceLockPath() override { return lock_.path(); }
    bool displayAvailable() override;
    QString systemDefaultsFile() override;
    bool activateRunningAgent() override;
    bool serveActivation(QObject* context, std::function<void()> activate) override;

  private:
    InstanceLock lock_;
};

}  // namespace corva
