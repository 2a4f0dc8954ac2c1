#include "platform/linux/LinuxCliPlatform.h"

#include "platform/linux/AgentBus.h"
#include "platform/linux/DisplayCheck.h"

namespace corva {

CliPlatform::LockResult LinuxCliPlatform::acquireInstanceLock() {
    switch (lock_.tryAcquire()) {
        case InstanceLock::Result::acquired:
            return LockResult::acquired;
        case InstanceLock::Result::heldByAnother:
            return LockResult::heldByAnother;
        case InstanceLock::Result::unavailable:
            break;
    }
    return LockResult::unavailable;
}

bool LinuxCliPlatform::displayAvailable() {
    return DisplayCheck::available();
}

QString LinuxCliPlatform::systemDefaultsFile() {
    return QStringLiteral("/etc/corva-agent/defaults.json");
}

bool LinuxCliPlatform::activateRunningAgent() {
    return AgentBus::activateRunning();
}

bool LinuxCliPlatform::serveActivation(QObject* context, std::function<void()> activate) {
    auto* bus = new AgentBus(context);
    if (!bus->serve()) {
        delete bus;
        return false;
    }
    QObject::connect(bus, &AgentBus::activated, context, std::move(activate));
    return true;
}

std::unique_ptr<CliPlatform> makeCliPlatform() {
    return std::make_unique<LinuxCliPlatform>();
}

}  // namespace corva
