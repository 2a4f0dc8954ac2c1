#include "platform/linux/DBusCall.h"

#include <QDBusPendingCallWatcher>

namespace corva {

void dbusCall(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
              std::function<void(const QDBusMessage&)> done) {
    auto* w = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), context);
    QObject::connect(w, &QDBusPendingCallWatcher::finished, context, [w, done = std::move(done)] {
        w->deleteLater();
        if (done) done(w->reply());
    });
}

void dbusNameOwner(const QDBusConnection& bus, const QString& name, int timeoutMs, QObject* context,
                   std::function<void(const QString&)> owner) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    m << name;
    dbusCall(bus, m, timeoutMs, context, [owner = std::move(owner)](const QDBusMessage& r) {
        if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty())
            owner(r.arguments().constFirst().toString());
    });
}

}  // namespace corva
