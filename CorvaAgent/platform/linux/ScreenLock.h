#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/linux/XcbConnection.h"

namespace corva {

// Whether the session's screen is locked, from the first source that answers: logind's
// LockedHint (system bus), GNOME's then the freedesktop screen saver (session bus), the
// root window's _SCREENSAVER_STATUS; false when none answers. A D-Bus source is asked once
// (each call waits at most 250 ms) and then followed through its change signal, so a tick
// costs no call while it answers; one whose name nobody has is left alone until its service
// appears on the bus, one that is there but did not answer for a minute, and one that leaves
// the bus is asked again.
class ScreenLock : public QObject {
    Q_OBJECT
  public:
    ScreenLock(XcbConnection& conn, QDBusConnection systemBus, QDBusConnection sessionBus,
               QObject* parent = nullptr);
    // Without the X server's root property: a Wayland session asks the buses only.
    ScreenLock(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);

    bool locked();

    static constexpr int kCallTimeoutMs = 250;
    static constexpr auto kRetryAbsent = std::chrono::seconds(60);

  private slots:
    void logindChanged(const QString& interface, const QVariantMap& changed,
                       const QStringList& invalidated);
    void gnomeActiveChanged(bool active);
    void freedesktopActiveChanged(bool active);

  private:
    enum Source { Logind, Gnome, Freedesktop, SourceCount };
    std::optional<bool> ask(Source s);
    // The source's current answer by a blocking call, or none.
    // `absent`, when given, is set when nobody has the service's name.
    std::optional<bool> call(Source s, bool* absent = nullptr);
    // Subscribes to the source's change signal, once; false when that cannot be done.
    bool follow(Source s);
    QString logindSessionPath();
    std::optional<bool> rootProperty();
    QDBusConnection& busOf(Source s) { return s == Logind ? system_ : session_; }

    XcbConnection* conn_;
    QDBusConnection system_;
    QDBusConnection session_;
    std::array<std::chrono::steady_clock::time_point, SourceCount> skipUntil_{};
    // What the source said last, kept current by its signal; none until it has answered.
    std::array<std::optional<bool>, SourceCount> known_{};
    std::array<bool, SourceCount> following_{};
    std::array<std::unique_ptr<QDBusServiceWatcher>, SourceCount> watchers_;
};

}  // namespace corva
