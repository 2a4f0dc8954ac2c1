#include "settings/views/SettingsBridge.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "corva/BuildConfig.h"
#include "model/AppModel.h"
#include "settings/HelpPage.h"

namespace corva {

namespace {
// Empty: ask the model's start at login. Tests point it at a file of their own.
QString& markerPath() {
    static QString path;
    return path;
}
}  // namespace

SettingsBridge::SettingsBridge(AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

QString SettingsBridge::versaoCompleta() const {
    return AppModel::versaoCompleta();
}

QString SettingsBridge::hardwareUID() const {
    if (hardwareUID_.isEmpty()) hardwareUID_ = AppModel::hardwareUID();
    return hardwareUID_;
}

QString SettingsBridge::signupURL() const {
    return QString::fromUtf8(build::kSignupURL);
}

QString SettingsBridge::signInServer() const {
    return model_.serverURL().isEmpty() ? QString::fromUtf8(build::kDefaultServerURL)
                                        : model_.serverURL();
}

void SettingsBridge::signIn(const QString& email, const QString& password) {
    QPointer<SettingsBridge> self(this);
    model_.loginAndEnroll(signInServer(), email, password,
                          [self](bool ok, std::optional<QString> message) {
                              if (!self) return;
                              if (ok) self->model_.setSettingsUnlocked(true);
                              emit self->signInDone(ok, message ? QVariant(*message) : QVariant());
                          });
}

void SettingsBridge::refreshIdentity() {
    model_.refreshIdentity();
}

void SettingsBridge::disconnect() {
    QTimer::singleShot(0, this, [this] { model_.disconnect(); });
}

bool SettingsBridge::openSignUp() const {
    const QUrl url(signupURL());
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

bool SettingsBridge::openWindowAccessHelp() const {
    return HelpPage::openWindowAccess();
}

bool SettingsBridge::systemWideMarkerExists() const {
    if (!markerPath().isEmpty()) return QFileInfo::exists(markerPath());
    const StartAtLogin* startAtLogin = model_.startAtLogin();
    return startAtLogin && startAtLogin->systemWide();
}

QString SettingsBridge::systemMarkerPath() {
    return markerPath();
}

void SettingsBridge::setSystemMarkerPath(const QString& path) {
    markerPath() = path;
}

}  // namespace corva
