#include "platform/linux/MutterIdleTime.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include "platform/linux/DBusCall.h"

namespace corva {

namespace {
const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

std::optional<quint64> milliseconds(const QDBusMessage& r) {
    if (r.type() != QDBusMessage::ReplyMessage || r.signature() != QLatin1String("t"))
        return std::nullopt;
    return r.arguments().constFirst().toULongLong();
}
}  // namespace

MutterIdleTime::MutterIdleTime(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    watcher_ =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
    const quint64 gen = ownerGen_;
    dbusNameOwner(bus_, kService, kCallTimeoutMs, this, [this, gen](const QString& owner) {
        if (gen == ownerGen_) ownerChanged(owner);
    });
}

MutterIdleTime::~MutterIdleTime() {
    // Mutter drops a client's watches when it leaves the bus; a plain message is enough.
    for (uint id : {idleWatch_, activeWatch_})
        if (id && !owner_.isEmpty()) bus_.send(methodCall(QStringLiteral("RemoveWatch"), {id}));
}

QDBusMessage MutterIdleTime::methodCall(const QString& method, const QVariantList& args) const {
    // Addressed to the owner's unique name, like the subscription to its watches.
    QDBusMessage m = QDBusMessage::createMethodCall(owner_, kPath, kInterface, method);
    m.setArguments(args);
    return m;
}

void MutterIdleTime::callAsync(const QString& method, const QVariantList& args,
                               std::function<void(const QDBusMessage&)> then) {
    const quint64 gen = ownerGen_;
    dbusCall(bus_, methodCall(method, args), kCallTimeoutMs, this,
             [this, gen, then](const QDBusMessage& r) {
                 if (gen == ownerGen_) then(r);
             });
}

void MutterIdleTime::ownerChanged(const QString& owner) {
    const QString signal = QStringLiteral("WatchFired");
    if (!owner_.isEmpty())
        bus_.disconnect(owner_, kPath, kInterface, signal, this, SLOT(onWatchFired(uint)));
    ++ownerGen_;
    owner_ = owner;
    idleWatch_ = activeWatch_ = 0;
    fallback_ = false;
    idleSince_.reset();
    if (owner_.isEmpty()) return;
    bus_.connect(owner_, kPath, kInterface, signal, this, SLOT(onWatchFired(uint)));
    setUp();
}

void MutterIdleTime::setUp() {
    callAsync(
        QStringLiteral("AddIdleWatch"), {QVariant::fromValue<quint64>(kIdleWatchMs)},
        [this](const QDBusMessage& r) {
            if (r.type() != QDBusMessage::ReplyMessage || r.signature() != QLatin1String("u")) {
                fallback_ = true;
                return;
            }
            idleWatch_ = r.arguments().constFirst().toUInt();
            // The user may be away already; the spell began before the watch existed.
            callAsync(QStringLiteral("GetIdletime"), {},
                      [this](const QDBusMessage& r) { seed(r); });
        });
}

void MutterIdleTime::seed(const QDBusMessage& r) {
    const auto ms = milliseconds(r);
    if (!ms || *ms < quint64(kIdleWatchMs)) return;
    // Mutter fires a new watch whose time has passed already, so the watch may have been
    // first; the longer spell is the true one.
    const auto since = Clock::now() - std::chrono::milliseconds(*ms);
    if (!idleSince_ || since < *idleSince_) idleSince_ = since;
    armActiveWatch();
}

void MutterIdleTime::armActiveWatch() {
    if (activeWatch_) return;
    callAsync(QStringLiteral("AddUserActiveWatch"), {}, [this](const QDBusMessage& r) {
        if (r.type() != QDBusMessage::ReplyMessage || r.signature() != QLatin1String("u")) return;
        activeWatch_ = r.arguments().constFirst().toUInt();
        checkStillIdle();
    });
}

void MutterIdleTime::checkStillIdle() {
    // Input that came between the idle watch and the arming of the active one would go unseen
    // until the next idle spell; one look settles it.
    callAsync(QStringLiteral("GetIdletime"), {}, [this](const QDBusMessage& r) {
        const auto ms = milliseconds(r);
        if (!ms || !idleSince_ || *ms >= quint64(kIdleWatchMs)) return;
        idleSince_.reset();
        if (activeWatch_) bus_.send(methodCall(QStringLiteral("RemoveWatch"), {activeWatch_}));
        activeWatch_ = 0;
    });
}

void MutterIdleTime::onWatchFired(uint id) {
    if (owner_.isEmpty() || !calledFromDBus() || message().service() != owner_) return;
    if (id == 0) return;
    if (id == idleWatch_) {
        // Already counting from GetIdletime: that start is the earlier, true one.
        if (!idleSince_) idleSince_ = Clock::now() - std::chrono::milliseconds(kIdleWatchMs);
        armActiveWatch();
    } else if (id == activeWatch_) {
        // A user-active watch fires once and is gone.
        activeWatch_ = 0;
        idleSince_.reset();
    } else {
        return;
    }
    emit watchFired();
}

double MutterIdleTime::idleSeconds() {
    if (owner_.isEmpty()) return 0;
    if (fallback_) {
        const auto ms = milliseconds(
            bus_.call(methodCall(QStringLiteral("GetIdletime"), {}), QDBus::Block, kCallTimeoutMs));
        return ms ? double(*ms) / 1000.0 : 0;
    }
    if (!idleSince_) return 0;
    return std::chrono::duration<double>(Clock::now() - *idleSince_).count();
}

}  // namespace corva
