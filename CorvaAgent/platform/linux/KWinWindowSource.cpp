#include "platform/linux/KWinWindowSource.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include "corva/BuildConfig.h"
#include "platform/linux/DBusCall.h"

namespace corva {

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
constexpr int kLoadAttempts = 20;
constexpr int kRetryMs = 1000;

}  // namespace

KWinWindowSource::KWinWindowSource(QDBusConnection bus, AppResolver& apps, QString scriptTemplate,
                                   QString scriptDir, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      resolver_(apps),
      template_(scriptTemplate.isEmpty() ? defaultScriptTemplate() : std::move(scriptTemplate)),
      scriptDir_(std::move(scriptDir)) {
    if (!bus_.isConnected()) return;
    exported_ = bus_.registerObject(QLatin1String(kObjectPath), this,
                                    QDBusConnection::ExportScriptableSlots);
    watcher_ = new QDBusServiceWatcher(kKWin, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
    askOwner();
}

KWinWindowSource::~KWinWindowSource() {
    if (!bus_.isConnected()) return;
    if (!owner_.isEmpty()) {
        // The script would go on calling a name that no longer exists; no answer is awaited.
        QDBusMessage m = QDBusMessage::createMethodCall(owner_, QStringLiteral("/Scripting"),
                                                        kScripting, QStringLiteral("unloadScript"));
        m << QLatin1String(kPluginName);
        bus_.send(m);
    }
    if (exported_) bus_.unregisterObject(QLatin1String(kObjectPath));
}

QString KWinWindowSource::defaultScriptTemplate() {
    const QString installed = QDir(QString::fromUtf8(build::kInstallDataDir))
                                  .filePath(QStringLiteral("corva-agent/kwin/corva-focus.js"));
#ifdef CORVA_PLATFORM_SOURCE_DIR
    const bool runsInstalled =
        QCoreApplication::instance() && QDir(QCoreApplication::applicationDirPath()) ==
                                            QDir(QString::fromUtf8(build::kInstallBinDir));
    const QString source = QStringLiteral(CORVA_PLATFORM_SOURCE_DIR "/kwin/corva-focus.js");
    if (!runsInstalled && QFileInfo::exists(source)) return source;
#endif
    return installed;
}

void KWinWindowSource::askOwner() {
    const quint64 gen = ownerGen_;
    dbusNameOwner(bus_, kKWin, kCallTimeoutMs, this, [this, gen](const QString& owner) {
        // Otherwise the watcher has already said who owns the name now.
        if (gen == ownerGen_) ownerChanged(owner);
    });
}

void KWinWindowSource::ownerChanged(const QString& owner) {
    ++ownerGen_;
    owner_ = owner;
    const bool had = answered_ || hints_;
    answered_ = false;
    hints_.reset();
    title_.clear();
    if (had) emit windowChanged();
    if (!owner_.isEmpty()) loadScript(0);
}

void KWinWindowSource::callScripting(const QString& method, const QVariantList& args,
                                     std::function<void(const QDBusMessage&)> then) {
    // Addressed to the unique name: the script goes into the KWin whose calls are accepted.
    QDBusMessage m =
        QDBusMessage::createMethodCall(owner_, QStringLiteral("/Scripting"), kScripting, method);
    m.setArguments(args);
    const quint64 gen = ownerGen_;
    dbusCall(bus_, m, kCallTimeoutMs, this, [this, gen, then](const QDBusMessage& r) {
        if (gen == ownerGen_ && then) then(r);
    });
}

QString KWinWindowSource::writeScript() const {
    QFile in(template_);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray text = in.read(256 * 1024);
    // A unique name is ":" and dot-separated digits; anything else is not put into a script.
    const QString name = bus_.baseService();
    static const QRegularExpression unique(QStringLiteral("^:[0-9]+\\.[0-9]+$"));
    if (!unique.match(name).hasMatch() || !text.contains("AGENT_BUS_NAME")) return {};
    text.replace("AGENT_BUS_NAME", name.toLatin1());

    QString dir = scriptDir_;
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty()) return {};
        dir += QStringLiteral("/corva-agent");
        if (!QDir().mkpath(dir)) return {};
        QFile::setPermissions(
            dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString path = dir + QStringLiteral("/kwin-focus.js");
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return {};
    // KWin reads it; nothing in it is secret (a bus name), the folder decides who may.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return path;
}

void KWinWindowSource::loadScript(int attempt) {
    const QString path = writeScript();
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("CorvaAgent: script do KWin indisponível: ") +
                                    template_;
        return;
    }
    // An older copy of ours (an agent that ended without unloading it) would keep the name.
    callScripting(QStringLiteral("unloadScript"), {QLatin1String(kPluginName)},
                  [this, path, attempt](const QDBusMessage& r) {
                      if (r.type() != QDBusMessage::ReplyMessage) return retryLoad(attempt);
                      callScripting(
                          QStringLiteral("loadScript"), {path, QLatin1String(kPluginName)},
                          [this, attempt](const QDBusMessage& r) {
                              if (r.type() != QDBusMessage::ReplyMessage ||
                                  r.arguments().isEmpty() || r.arguments().constFirst().toInt() < 0)
                                  return retryLoad(attempt);
                              callScripting(QStringLiteral("start"), {},
                                            [this, attempt](const QDBusMessage& r) {
                                                if (r.type() != QDBusMessage::ReplyMessage)
                                                    retryLoad(attempt);
                                            });
                          });
                  });
}

void KWinWindowSource::retryLoad(int attempt) {
    // A KWin that has just taken its name may not have its scripting ready yet.
    if (attempt + 1 >= kLoadAttempts) return;
    const quint64 gen = ownerGen_;
    QTimer::singleShot(kRetryMs, this, [this, gen, attempt] {
        if (gen == ownerGen_ && !owner_.isEmpty() && !answered_) loadScript(attempt + 1);
    });
}

void KWinWindowSource::WindowChanged(const QString& resourceClass, const QString& desktopFile,
                                     const QString& caption, const QString& pid) {
    if (owner_.isEmpty() || message().service() != owner_) return;
    answered_ = true;
    if (resourceClass.isEmpty() && desktopFile.isEmpty() && caption.isEmpty()) {
        hints_.reset();
        title_.clear();
    } else {
        AppHints h;
        h.kdeFile = desktopFile;
        h.wmClass = resourceClass;
        bool ok = false;
        const int p = pid.toInt(&ok);
        h.pid = ok && p > 0 ? p : 0;
        hints_ = h;
        title_ = caption;
    }
    emit windowChanged();
}

std::optional<ActiveWindow::Info> KWinWindowSource::current() {
    if (!answered_ || !hints_) return std::nullopt;
    return reportedWindow(resolver_, *hints_, title_);
}

bool KWinWindowSource::isTrusted() {
    return answered_;
}

}  // namespace corva
