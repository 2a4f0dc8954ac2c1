#include "platform/linux/ScreenLock.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdlib>

namespace corva {

ScreenLock::ScreenLock(XcbConnection& conn, QDBusConnection systemBus, QDBusConnection sessionBus)
    : ScreenLock(std::move(systemBus), std::move(sessionBus)) {
    conn_ = &conn;
}

ScreenLock::ScreenLock(QDBusConnection systemBus, QDBusConnection sessionBus)
    : conn_(nullptr), system_(std::move(systemBus)), session_(std::move(sessionBus)) {
    const QString names[SourceCount] = {QStringLiteral("org.freedesktop.login1"),
                                        QStringLiteral("org.gnome.ScreenSaver"),
                                        QStringLiteral("org.freedesktop.ScreenSaver")};
    for (int s = 0; s < SourceCount; ++s) {
        watchers_[s] = std::make_unique<QDBusServiceWatcher>(
            names[s], s == Logind ? system_ : session_, QDBusServiceWatcher::WatchForRegistration);
        QObject::connect(watchers_[s].get(), &QDBusServiceWatcher::serviceRegistered,
                         watchers_[s].get(), [this, s] { skipUntil_[s] = {}; });
    }
}

std::optional<bool> ScreenLock::ask(Source s) {
    const auto now = std::chrono::steady_clock::now();
    if (now < skipUntil_[s]) return std::nullopt;
    QDBusConnection& bus = s == Logind ? system_ : session_;
    std::optional<bool> answer;
    if (bus.isConnected()) {
        QDBusMessage call;
        if (s == Logind) {
            call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"),
                QStringLiteral("/org/freedesktop/login1/session/auto"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            call << QStringLiteral("org.freedesktop.login1.Session")
                 << QStringLiteral("LockedHint");
        } else {
            const QString service = s == Gnome ? QStringLiteral("org.gnome.ScreenSaver")
                                               : QStringLiteral("org.freedesktop.ScreenSaver");
            const QString path = s == Gnome ? QStringLiteral("/org/gnome/ScreenSaver")
                                            : QStringLiteral("/ScreenSaver");
            call =
                QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetActive"));
        }
        // Asking must not start a screen saver that is installed but not running.
        call.setAutoStartService(false);
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
            QVariant v = reply.arguments().constFirst();
            if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
            if (v.typeId() == QMetaType::Bool) answer = v.toBool();
        }
    }
    if (!answer) skipUntil_[s] = now + kRetryAbsent;
    return answer;
}

std::optional<bool> ScreenLock::rootProperty() {
    if (!conn_) return std::nullopt;
    const auto r = conn_->takeScreensaverStatus();
    if (r && r->type != XCB_ATOM_NONE && r->format == 32 &&
        xcb_get_property_value_length(r.get()) >= 4)
        return *static_cast<const uint32_t*>(xcb_get_property_value(r.get())) ==
               conn_->atoms().lock;
    return std::nullopt;
}

bool ScreenLock::locked() {
    for (Source s : {Logind, Gnome, Freedesktop})
        if (const auto v = ask(s)) return *v;
    return rootProperty().value_or(false);
}

}  // namespace corva
