#include "platform/linux/GnomeShellWindowSource.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include "platform/linux/DBusCall.h"

namespace corva {

namespace {
const QString kShell = QStringLiteral("org.gnome.Shell");
}

GnomeShellWindowSource::GnomeShellWindowSource(QDBusConnection bus, AppResolver& apps,
                                               QObject* parent)
    : QObject(parent), bus_(std::move(bus)), resolver_(apps) {
    if (!bus_.isConnected()) return;
    watcher_ =
        new QDBusServiceWatcher(kShell, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
    askOwner();
}

GnomeShellWindowSource::~GnomeShellWindowSource() = default;

QStringList GnomeShellWindowSource::extensionUuids() {
    return {QStringLiteral("corva-focus@corvane.veldmark.tech"),
            QStringLiteral("corva-focus-esm@corvane.veldmark.tech")};
}

void GnomeShellWindowSource::askOwner() {
    const quint64 gen = ownerGen_;
    dbusNameOwner(bus_, kShell, kCallTimeoutMs, this, [this, gen](const QString& owner) {
        if (gen == ownerGen_) ownerChanged(owner);
    });
}

void GnomeShellWindowSource::ownerChanged(const QString& owner) {
    const QString path = QLatin1String(kObjectPath);
    const QString iface = QLatin1String(kInterface);
    const QString name = QStringLiteral("Changed");
    if (!owner_.isEmpty())
        bus_.disconnect(owner_, path, iface, name, this,
                        SLOT(onChanged(QString, QString, QString, int)));
    ++ownerGen_;
    owner_ = owner;
    const bool had = answered_ || hints_;
    answered_ = false;
    enableAsked_ = false;
    ownerSince_ = std::chrono::steady_clock::now();
    hints_.reset();
    title_.clear();
    if (had) emit windowChanged();
    if (owner_.isEmpty()) return;
    // Subscribed by the unique name: a signal of the same name from anyone else never arrives.
    bus_.connect(owner_, path, iface, name, this, SLOT(onChanged(QString, QString, QString, int)));
    askCurrent();
}

void GnomeShellWindowSource::askCurrent() {
    if (owner_.isEmpty()) return;
    lastAsk_ = std::chrono::steady_clock::now();
    QDBusMessage m = QDBusMessage::createMethodCall(
        owner_, QLatin1String(kObjectPath), QLatin1String(kInterface), QStringLiteral("Current"));
    const quint64 gen = ownerGen_;
    dbusCall(bus_, m, kCallTimeoutMs, this, [this, gen](const QDBusMessage& r) {
        if (gen != ownerGen_) return;
        const QVariantList a = r.arguments();
        if (r.type() == QDBusMessage::ReplyMessage && r.signature() == QLatin1String("sssi")) {
            take(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toInt());
            return;
        }
        // The shell answered that nothing is there: the extension is off (never loaded, or
        // switched off since). A call that timed out says nothing either way.
        const QString error = r.errorName();
        if (answered_ && (error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
                          error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                          error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))) {
            answered_ = false;
            hints_.reset();
            title_.clear();
            emit windowChanged();
        }
        if (!answered_) enableExtension();
    });
}

void GnomeShellWindowSource::enableExtension() {
    const auto now = std::chrono::steady_clock::now();
    const auto again = now - ownerSince_ < kEnableEarly
                           ? std::chrono::steady_clock::duration(kAskAgain)
                           : std::chrono::steady_clock::duration(kEnableAgain);
    if (enableAsked_ && now - lastEnable_ < again) return;
    enableAsked_ = true;
    lastEnable_ = now;
    // The shell refuses the form that its version does not load, and one it has not seen yet
    // (installed after login); each call is answered, nobody waits for it.
    for (const QString& uuid : extensionUuids()) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            owner_, QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("EnableExtension"));
        m << uuid;
        dbusCall(bus_, m, kCallTimeoutMs, this);
    }
}

void GnomeShellWindowSource::onChanged(const QString& appId, const QString& wmClass,
                                       const QString& title, int pid) {
    // The subscription names the owner; a signal of a previous owner may still be queued.
    if (owner_.isEmpty() || !calledFromDBus() || message().service() != owner_) return;
    take(appId, wmClass, title, pid);
}

void GnomeShellWindowSource::take(const QString& appId, const QString& wmClass,
                                  const QString& title, int pid) {
    answered_ = true;
    if (appId.isEmpty() && wmClass.isEmpty() && title.isEmpty() && pid <= 0) {
        hints_.reset();
        title_.clear();
    } else {
        AppHints h;
        h.gtkId = appId;
        h.wmClass = wmClass;
        h.pid = pid > 0 ? pid : 0;
        hints_ = h;
        title_ = title;
    }
    emit windowChanged();
}

std::optional<ActiveWindow::Info> GnomeShellWindowSource::current() {
    if (!answered_ || !hints_) return std::nullopt;
    return reportedWindow(resolver_, *hints_, title_);
}

bool GnomeShellWindowSource::isTrusted() {
    // While there is no answer, ask again soon; once there is, now and then, in case the
    // extension was switched off (it then sends nothing more).
    const auto since = std::chrono::steady_clock::now() - lastAsk_;
    if (!owner_.isEmpty() && since >= (answered_ ? kCheckAgain : kAskAgain)) askCurrent();
    return answered_;
}

}  // namespace corva
