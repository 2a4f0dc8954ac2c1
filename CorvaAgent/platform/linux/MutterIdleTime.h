#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/linux/WindowSource.h"

class QDBusServiceWatcher;

namespace corva {

// Idle time on GNOME Shell (Wayland) from Mutter's IdleMonitor (/org/gnome/Mutter/IdleMonitor/
// Core). Rather than a call at every tick it keeps two of Mutter's watches: an idle watch that
// fires once the user has been away kIdleWatchMs, and a user-active watch, armed while the user
// is away, that fires at the next input. Between them the idle seconds count from the first
// minus kIdleWatchMs. Where the watches cannot be added it asks GetIdletime at each reading
// (250 ms at most). Only the owner of org.gnome.Mutter.IdleMonitor is listened to; while
// nobody owns it the idle time is 0.
class MutterIdleTime : public QObject, public IdleSource, protected QDBusContext {
    Q_OBJECT
  public:
    explicit MutterIdleTime(QDBusConnection bus, QObject* parent = nullptr);
    ~MutterIdleTime() override;

    double idleSeconds() override;

    // True while both watches work (false: each reading asks Mutter).
    bool watching() const { return idleWatch_ != 0; }

    static constexpr int kCallTimeoutMs = 250;
    static constexpr int kIdleWatchMs = 1000;

  signals:
    // After a watch fired (tests wait for it).
    void watchFired();

  private slots:
    void onWatchFired(uint id);

  private:
    using Clock = std::chrono::steady_clock;
    void ownerChanged(const QString& owner);
    void setUp();
    void seed(const QDBusMessage& idletime);
    void armActiveWatch();
    QDBusMessage methodCall(const QString& method, const QVariantList& args) const;
    void callAsync(const QString& method, const QVariantList& args,
                   std::function<void(const QDBusMessage&)> then);
    void checkStillIdle();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QString owner_;
    quint64 ownerGen_ = 0;
    uint idleWatch_ = 0;
    uint activeWatch_ = 0;
    bool fallback_ = false;  // Mutter answers but adds no watches: ask at every reading
    std::optional<Clock::time_point> idleSince_;
};

}  // namespace corva
