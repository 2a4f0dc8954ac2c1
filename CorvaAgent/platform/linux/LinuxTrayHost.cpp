#include "platform/linux/LinuxTrayHost.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include "platform/linux/TrayHost.h"

namespace corva {

bool LinuxTrayHost::present() {
    return TrayHost::present();
}

QObject* LinuxTrayHost::watch(QObject* parent, std::function<void()> appeared) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto* watcher = new QDBusServiceWatcher(TrayHost::watcherService(), bus,
                                            QDBusServiceWatcher::WatchForRegistration, parent);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, watcher,
                     [appeared = std::move(appeared)] { appeared(); });
    return watcher;
}

}  // namespace corva
