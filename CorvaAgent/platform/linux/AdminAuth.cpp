#include "platform/linux/AdminAuth.h"

#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QVariantMap>
#include <climits>

namespace {

// polkit's (sa{sv}) subject.
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PolkitSubject& s) {
    arg.beginStructure();
    arg << s.kind << s.details;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PolkitSubject& s) {
    arg.beginStructure();
    arg >> s.kind >> s.details;
    arg.endStructure();
    return arg;
}

using PolkitDetails = QMap<QString, QString>;

}  // namespace

Q_DECLARE_METATYPE(PolkitSubject)

namespace corva::AdminAuth {

namespace {

// Field 22 of /proc/self/stat, counted after the command name (which may hold spaces and
// parentheses); 0 when it cannot be read.
quint64 processStartTime() {
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0) return 0;
    // After ") " come fields 3, 4, ...; field 22 is the 20th of them.
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 20) return 0;
    bool ok = false;
    const quint64 v = rest.at(19).toULongLong(&ok);
    return ok ? v : 0;
}

// The (bba{ss}) reply: true only when is_authorized is true.
bool replyAuthorizes(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QVariant v = reply.arguments().constFirst();
    if (!v.canConvert<QDBusArgument>()) return false;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(bba{ss})")) return false;
    bool authorized = false;
    bool challenge = false;
    PolkitDetails details;
    arg.beginStructure();
    arg >> authorized >> challenge >> details;
    arg.endStructure();
    return authorized;
}

// One CheckAuthorization, waited for in a local event loop.
QDBusMessage check(QDBusConnection& bus, const PolkitSubject& subject, const QString& action) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.PolicyKit1"),
                                       QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
                                       QStringLiteral("org.freedesktop.PolicyKit1.Authority"),
                                       QStringLiteral("CheckAuthorization"));
    // No details: polkit refuses them from an ordinary caller.
    call << QVariant::fromValue(subject) << action << QVariant::fromValue(PolkitDetails())
         << quint32(1) /* AllowUserInteraction */ << QString();

    // The person may take as long as they like: no time-out (INT_MAX is libdbus's infinite).
    QDBusPendingCall pending = bus.asyncCall(call, INT_MAX);
    QDBusPendingCallWatcher watcher(pending);
    if (!pending.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return pending.reply();
}

}  // namespace

bool authenticate(AdminAction action) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;

    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<PolkitDetails>();

    PolkitSubject subject;
    subject.kind = QStringLiteral("unix-process");
    subject.details.insert(QStringLiteral("pid"), QVariant::fromValue(quint32(::getpid())));
    subject.details.insert(QStringLiteral("start-time"), QVariant::fromValue(processStartTime()));
    subject.details.insert(QStringLiteral("uid"), QVariant::fromValue(qint32(::getuid())));

    return replyAuthorizes(check(bus, subject, adminActionId(action)));
}

}  // namespace corva::AdminAuth
