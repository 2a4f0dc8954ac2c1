#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <functional>

class QObject;

namespace corva {

// Sends `call` without waiting for it; `done` (when given) gets the reply or the error, a
// time-out after `timeoutMs` included, on `context`'s thread. Once `context` is gone nothing is
// handed on: the pending call goes with it.
void dbusCall(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
              std::function<void(const QDBusMessage&)> done = {});

// Asks the bus who owns `name` now; `owner` gets that unique name, and is not called when nobody
// owns it or the bus does not answer in time.
void dbusNameOwner(const QDBusConnection& bus, const QString& name, int timeoutMs, QObject* context,
                   std::function<void(const QString&)> owner);

}  // namespace corva
