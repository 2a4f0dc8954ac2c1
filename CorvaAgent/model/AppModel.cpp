#include "model/AppModel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "model/AtomicFile.h"
#include "model/OrganisationDefaults.h"
#include "storage/DataDirectory.h"

namespace corva {

namespace {

const QString kServerURL = QStringLiteral("server_url");
const QString kApiKey = QStringLiteral("api_key");
const QString kPaused = QStringLiteral("paused");
const QString kLanguage = QStringLiteral("language");
const QString kLaunchAtLogin = QStringLiteral("launch_at_login");
const QString kPasscode = QStringLiteral("passcode");

}  // namespace

AppModel::AppModel(QObject* parent) : AppModel(DataDirectory::path(), parent) {}

AppModel::AppModel(const QString& configDirectory, QObject* parent) : QObject(parent) {
    // Another user's folder is neither read nor written: the settings stay in memory.
    foreignFolder_ = DataDirectory::ensureExists(configDirectory) == DataDirectory::Folder::Foreign;
    configURL_ = configDirectory + QStringLiteral("/config.json");
}

// Every assignment notifies, also one that keeps the value; only the three persisted
// switches act on a real change.

void AppModel::setServerURL(const QString& v) {
    serverURL_ = v;
    emit changed();
}

void AppModel::setApiKey(const QString& v) {
    apiKey_ = v;
    emit changed();
}

void AppModel::setPaused(bool v) {
    const bool differs = paused_ != v;
    paused_ = v;
    emit changed();
    if (differs) save();
}

void AppModel::setLanguage(const QString& v) {
    const bool differs = language_ != v;
    language_ = v;
    emit changed();
    if (differs) save();
}

void AppModel::setLaunchAtLogin(bool v) {
    const bool differs = launchAtLogin_ != v;
    launchAtLogin_ = v;
    emit changed();
    if (differs) {
        save();
        applyLaunchAtLogin();
    }
}

void AppModel::setAccessibilityOK(bool v) {
    accessibilityOK_ = v;
    emit changed();
}

void AppModel::setPending(int v) {
    pending_ = v;
    emit changed();
}

void AppModel::setLastSync(std::optional<QDateTime> v) {
    lastSync_ = std::move(v);
    emit changed();
}

void AppModel::setLastSyncOK(bool v) {
    lastSyncOK_ = v;
    emit changed();
}

void AppModel::setServerReachable(bool v) {
    serverReachable_ = v;
    emit changed();
}

void AppModel::setConnectedAs(const QString& v) {
    connectedAs_ = v;
    emit changed();
}

void AppModel::setSettingsUnlocked(bool v) {
    settingsUnlocked_ = v;
    emit changed();
}

void AppModel::setPasscode(std::optional<Passcode> v) {
    passcode_ = std::move(v);
    emit changed();
}

AppModel::IconState AppModel::iconState() const {
    if (paused_) return IconState::paused;
    return accessibilityOK_ ? IconState::tracking : IconState::noPermission;
}

QString AppModel::langFor(const QString& language, const QStringList& preferredLanguages) {
    if (language == u"pt") return QStringLiteral("pt");
    if (language == u"en") return QStringLiteral("en");
    if (preferredLanguages.isEmpty()) return QStringLiteral("en");
    return preferredLanguages.first().toLower().startsWith(u"pt") ? QStringLiteral("pt")
                                                                  : QStringLiteral("en");
}

QString AppModel::language() const {
    if (language_ == u"pt" || language_ == u"en" || organisationLanguage_.isEmpty())
        return language_;
    return organisationLanguage_;
}

QString AppModel::lang() const {
    return langFor(language(), QLocale::system().uiLanguages());
}

void AppModel::load() {
    const OrganisationDefaults defaults = OrganisationDefaults::load(systemDefaultsFile_);
    organisationLanguage_ = defaults.language.value_or(QString());
    loadConfig();
    // The organisation's server stands until this computer is enrolled with one.
    if (defaults.serverURL && apiKey_.isEmpty()) {
        serverURL_ = *defaults.serverURL;
        emit changed();
    }
}

void AppModel::loadConfig() {
    if (foreignFolder_) return;
    // Only a regular file: a FIFO or device in its place would block or never end.
    if (!QFileInfo(configURL_).isFile()) return;
    QFile f(configURL_);
    if (!f.open(QIODevice::ReadOnly)) return;
    // The size of the open file, then a capped read: a file that grows meanwhile is cut off
    // at the limit and refused, never read whole into memory.
    if (f.size() > kMaxConfigBytes) return;
    const QByteArray bytes = f.read(kMaxConfigBytes + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > kMaxConfigBytes) return;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject o = doc.object();

    // Stored directly: observers hear of each value, but loading never saves nor touches the
    // start-at-login entry.
    const QJsonValue server = o.value(kServerURL);
    serverURL_ = server.isString() ? server.toString() : QString();
    emit changed();
    const QJsonValue key = o.value(kApiKey);
    apiKey_ = key.isString() ? key.toString() : QString();
    emit changed();
    const QJsonValue paused = o.value(kPaused);
    paused_ = paused.isBool() ? paused.toBool() : false;
    emit changed();
    const QJsonValue language = o.value(kLanguage);
    language_ = language.isString() ? language.toString() : QStringLiteral("system");
    emit changed();
    if (std::optional<Passcode> p = Passcode::fromJson(o.value(kPasscode))) {
        passcode_ = std::move(p);
        emit changed();
    }
    const QJsonValue launch = o.value(kLaunchAtLogin);
    launchAtLogin_ = launch.isBool() ? launch.toBool() : true;
    emit changed();
}

void AppModel::save() {
    QJsonObject o;
    o.insert(kServerURL, serverURL_);
    o.insert(kApiKey, apiKey_);
    o.insert(kPaused, paused_);
    o.insert(kLanguage, language_);
    o.insert(kLaunchAtLogin, launchAtLogin_);
    if (passcode_) o.insert(kPasscode, passcode_->toJson());
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // The folder may have been removed since start-up. A failed write is not reported: the
    // values in memory stay authoritative and the next save tries again.
    const qsizetype slash = configURL_.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 &&
        DataDirectory::ensureExists(configURL_.left(slash)) == DataDirectory::Folder::Foreign)
        return;
    AtomicFile::write(configURL_, bytes, 0600);
}

void AppModel::applyLaunchAtLogin() {
    if (startAtLogin_) startAtLogin_->apply(launchAtLogin_);
}

}  // namespace corva
