#include "platform/linux/LinuxTrayHost.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

#include "platform/linux/TrayHost.h"

namespace corva {

bool LinuxTrayHost::present() {
    return TrayHost::present();
}

namespace {

// A watcher that comes up, and a host that registers with a watcher already there (a panel
// that starts after the service holding the watcher): either may let the icon show.
class HostWatch : public QObject {
    Q_OBJECT
  public:
    HostWatch(QDBusConnection bus, std::function<void()> appeared, QObject* parent)
        : QObject(parent), appeared_(std::move(appeared)) {
        auto* watcher = new QDBusServiceWatcher(TrayHost::watcherService(), bus,
                                                QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &HostWatch::hostRegistered);
        // From any sender: a watcher that is not up yet has no owner to name, and the signal
        // only makes the wait ask the real watcher again.
        bus.connect(QString(), QStringLiteral("/StatusNotifierWatcher"), TrayHost::watcherService(),
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    }

  public slots:
    void hostRegistered() { appeared_(); }

  private:
    std::function<void()> appeared_;
};

}  // namespace

QObject* LinuxTrayHost::watch(QObject* parent, std::function<void()> appeared) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    return new HostWatch(bus, std::move(appeared), parent);
}

}  // namespace corva

#include "LinuxTrayHost.moc"
