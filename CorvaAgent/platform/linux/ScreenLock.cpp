#include "platform/linux/ScreenLock.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <cstdlib>

namespace corva {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kAutoSession = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");

QString serviceOf(int s) {
    static const QString names[] = {kLogind, QStringLiteral("org.gnome.ScreenSaver"),
                                    QStringLiteral("org.freedesktop.ScreenSaver")};
    return names[s];
}

QString saverPath(int s) {
    return s == 1 ? QStringLiteral("/org/gnome/ScreenSaver") : QStringLiteral("/ScreenSaver");
}

std::optional<bool> boolOf(QVariant v) {
    if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return std::nullopt;
}

}  // namespace

ScreenLock::ScreenLock(XcbConnection& conn, QDBusConnection systemBus, QDBusConnection sessionBus,
                       QObject* parent)
    : ScreenLock(std::move(systemBus), std::move(sessionBus), parent) {
    conn_ = &conn;
}

ScreenLock::ScreenLock(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent),
      conn_(nullptr),
      system_(std::move(systemBus)),
      session_(std::move(sessionBus)) {
    for (int s = 0; s < SourceCount; ++s) {
        watchers_[s] = std::make_unique<QDBusServiceWatcher>(
            serviceOf(s), busOf(Source(s)), QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watchers_[s].get(), &QDBusServiceWatcher::serviceRegistered, this,
                         [this, s] { skipUntil_[s] = {}; });
        // What a service that left said is void; whoever takes its name is asked afresh.
        QObject::connect(watchers_[s].get(), &QDBusServiceWatcher::serviceUnregistered, this,
                         [this, s] { known_[s].reset(); });
    }
}

std::optional<bool> ScreenLock::call(Source s, bool* absent) {
    QDBusMessage msg;
    if (s == Logind) {
        msg = QDBusMessage::createMethodCall(kLogind, kAutoSession, kProperties,
                                             QStringLiteral("Get"));
        msg << kLogindSession << kLockedHint;
    } else {
        msg = QDBusMessage::createMethodCall(serviceOf(s), saverPath(s), serviceOf(s),
                                             QStringLiteral("GetActive"));
    }
    // Asking must not start a screen saver that is installed but not running.
    msg.setAutoStartService(false);
    const QDBusMessage reply = busOf(s).call(msg, QDBus::Block, kCallTimeoutMs);
    if (absent)
        *absent = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                  reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    return boolOf(reply.arguments().constFirst());
}

// logind emits its changes on the session's own object path, not on the "auto" alias.
QString ScreenLock::logindSessionPath() {
    QDBusMessage msg = QDBusMessage::createMethodCall(
        kLogind, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    msg << QStringLiteral("auto");
    msg.setAutoStartService(false);
    const QDBusMessage reply = system_.call(msg, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (!path.isEmpty()) return path;
    }
    return kAutoSession;
}

bool ScreenLock::follow(Source s) {
    if (following_[s]) return true;
    QDBusConnection& bus = busOf(s);
    if (s == Logind)
        following_[s] = bus.connect(kLogind, logindSessionPath(), kProperties,
                                    QStringLiteral("PropertiesChanged"), this,
                                    SLOT(logindChanged(QString, QVariantMap, QStringList)));
    else
        following_[s] = bus.connect(
            serviceOf(s), saverPath(s), serviceOf(s), QStringLiteral("ActiveChanged"), this,
            s == Gnome ? SLOT(gnomeActiveChanged(bool)) : SLOT(freedesktopActiveChanged(bool)));
    return following_[s];
}

std::optional<bool> ScreenLock::ask(Source s) {
    if (known_[s]) return known_[s];
    const auto now = std::chrono::steady_clock::now();
    if (now < skipUntil_[s]) return std::nullopt;
    std::optional<bool> answer;
    bool absent = false;
    if (busOf(s).isConnected()) {
        // A screen saver's signal is subscribed to before it is asked, so that no change
        // falls between the two; logind's path is known only once it has answered, so it is
        // asked once more after the subscription.
        if (s != Logind) follow(s);
        answer = call(s, &absent);
        if (answer && s == Logind && !following_[s] && follow(s)) answer = call(s);
    }
    if (!answer) {
        // Nobody has the name: its watcher says when somebody takes it, so nothing is asked
        // until then. A service that is there but gives no answer is tried again later.
        skipUntil_[s] = absent ? std::chrono::steady_clock::time_point::max() : now + kRetryAbsent;
        return std::nullopt;
    }
    if (following_[s]) known_[s] = answer;
    return answer;
}

void ScreenLock::logindChanged(const QString& interface, const QVariantMap& changed,
                               const QStringList& invalidated) {
    if (interface != kLogindSession) return;
    if (const auto it = changed.constFind(kLockedHint); it != changed.constEnd()) {
        if (const auto v = boolOf(*it)) known_[Logind] = v;
    } else if (invalidated.contains(kLockedHint)) {
        known_[Logind].reset();
    }
}

void ScreenLock::gnomeActiveChanged(bool active) {
    known_[Gnome] = active;
}

void ScreenLock::freedesktopActiveChanged(bool active) {
    known_[Freedesktop] = active;
}

std::optional<bool> ScreenLock::rootProperty() {
    if (!conn_) return std::nullopt;
    if (const auto status = conn_->takeScreensaverStatus()) return *status == conn_->atoms().lock;
    return std::nullopt;
}

bool ScreenLock::locked() {
    for (Source s : {Logind, Gnome, Freedesktop})
        if (const auto v = ask(s)) return *v;
    return rootProperty().value_or(false);
}

}  // namespace corva
