#include "platform/linux/LinuxCliPlatform.h"

#include "platform/linux/AgentBus.h"
#include "platform/linux/DisplayCheck.h"

namespace corva {

namespace {

CliPlatform::LockResult fromInstanceLock(InstanceLock::Result r) {
    switch (r) {
        case InstanceLock::Result::acquired:
            return CliPlatform::LockResult::acquired;
        case InstanceLock::Result::heldByAnother:
            return CliPlatform::LockResult::heldByAnother;
        case InstanceLock::Result::unavailable:
            break;
    }
    return CliPlatform::LockResult::unavailable;
}

}  // namespace

CliPlatform::LockResult LinuxCliPlatform::acquireInstanceLock() {
    const LockResult data = fromInstanceLock(lock_.tryAcquire());
    if (data == LockResult::heldByAnother) return data;
    if (data == LockResult::unavailable) unavailablePath_ = lock_.path();
    // An agent of this session on another data folder (another HOME): that one is the
    // session's.
    const QString session = InstanceLock::sessionPath();
    if (session.isEmpty()) return data;
    sessionLock_ = std::make_unique<InstanceLock>(session);
    const LockResult own = fromInstanceLock(sessionLock_->tryAcquire());
    if (own == LockResult::heldByAnother) {
        lock_.release();
        return own;
    }
    if (own == LockResult::unavailable) {
        unavailablePath_ = session;
        return own;
    }
    return data;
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
