#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "model/Passcode.h"
#include "model/StartAtLogin.h"

namespace corva {

// The one observable state object of the agent: the settings kept in config.json and the live
// status that the menu and the settings show. Main thread only.
//
// `changed()` is emitted once after every assignment to any stored property (also one that
// stores the value it already had); views re-read the model when it arrives.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serverURL READ serverURL NOTIFY changed)
    Q_PROPERTY(QString apiKey READ apiKey NOTIFY changed)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY changed)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY changed)
    Q_PROPERTY(bool accessibilityOK READ accessibilityOK NOTIFY changed)
    Q_PROPERTY(int pending READ pending NOTIFY changed)
    Q_PROPERTY(QDateTime lastSync READ lastSyncOrNull NOTIFY changed)
    Q_PROPERTY(bool lastSyncOK READ lastSyncOK NOTIFY changed)
    Q_PROPERTY(bool serverReachable READ serverReachable NOTIFY changed)
    Q_PROPERTY(QString connectedAs READ connectedAs NOTIFY changed)
    Q_PROPERTY(bool settingsUnlocked READ settingsUnlocked WRITE setSettingsUnlocked NOTIFY changed)
    Q_PROPERTY(bool hasPasscode READ hasPasscode NOTIFY changed)
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    Q_PROPERTY(QString lang READ lang NOTIFY changed)
    Q_PROPERTY(IconState iconState READ iconState NOTIFY changed)

  public:
    enum class IconState { tracking, noPermission, paused };
    Q_ENUM(IconState)

    // Uses DataDirectory::path() for config.json.
    explicit AppModel(QObject* parent = nullptr);
    // Uses the given folder for config.json (tests).
    explicit AppModel(const QString& configDirectory, QObject* parent = nullptr);

    // A config.json larger than this is not read at all, as if it were unreadable.
    static constexpr qint64 kMaxConfigBytes = 1024 * 1024;

    void load();
    void save();

    // Stored properties.
    QString serverURL() const { return serverURL_; }
    void setServerURL(const QString& v);
    QString apiKey() const { return apiKey_; }
    void setApiKey(const QString& v);
    bool paused() const { return paused_; }
    void setPaused(bool v);  // saves on a real change
    // The user's own "pt" or "en", else the organisation's default, else the stored value.
    QString language() const;
    void setLanguage(const QString& v);  // saves on a real change
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool v);  // saves, then applyLaunchAtLogin(), on a real change
    bool accessibilityOK() const { return accessibilityOK_; }
    void setAccessibilityOK(bool v);
    int pending() const { return pending_; }
    void setPending(int v);
    std::optional<QDateTime> lastSync() const { return lastSync_; }
    void setLastSync(std::optional<QDateTime> v);
    bool lastSyncOK() const { return lastSyncOK_; }
    void setLastSyncOK(bool v);
    bool serverReachable() const { return serverReachable_; }
    void setServerReachable(bool v);
    QString connectedAs() const { return connectedAs_; }
    void setConnectedAs(const QString& v);
    bool settingsUnlocked() const { return settingsUnlocked_; }
    void setSettingsUnlocked(bool v);
    const std::optional<Passcode>& passcode() const { return passcode_; }
    void setPasscode(std::optional<Passcode> v);
    bool hasPasscode() const { return passcode_.has_value(); }
    QString configURL() const { return configURL_; }
    // The organisation's defaults file, read by load() beneath config.json (the shell sets it;
    // empty: none).
    void setSystemDefaultsFile(const QString& path) { systemDefaultsFile_ = path; }

    // Derived.
    bool configured() const { return !serverURL_.isEmpty() && !apiKey_.isEmpty(); }
    IconState iconState() const;
    QString lang() const;  // "pt" or "en"
    // The rule behind lang(): `language` when it is exactly "pt" or "en", else the first of the
    // preferred languages (lower-cased, "pt…" gives "pt"), else "en".
    static QString langFor(const QString& language, const QStringList& preferredLanguages);

    // Start at login, brought in line with launchAtLogin; nothing without a StartAtLogin.
    void applyLaunchAtLogin();
    // The desktop's start at login, chosen at start (tests give their own folders).
    void setStartAtLogin(std::shared_ptr<const StartAtLogin> startAtLogin) {
        startAtLogin_ = std::move(startAtLogin);
    }
    const StartAtLogin* startAtLogin() const { return startAtLogin_.get(); }

    // Server account (implemented in account/, linked from corva_net).
    QString base() const;
    static QString versaoAgente();
    static QString versaoCompleta();
    static QString hardwareUID();
    void loginAndEnroll(const QString& server, const QString& email, const QString& password,
                        std::function<void(bool ok, std::optional<QString> message)> done);
    void refreshIdentity();
    void disconnect();

  signals:
    void changed();

  private:
    void loadConfig();
    QDateTime lastSyncOrNull() const { return lastSync_.value_or(QDateTime()); }

    QString serverURL_;
    QString apiKey_;
    bool paused_ = false;
    QString language_ = QStringLiteral("system");
    bool launchAtLogin_ = true;
    bool accessibilityOK_ = false;
    int pending_ = 0;
    std::optional<QDateTime> lastSync_;
    bool lastSyncOK_ = false;
    bool serverReachable_ = false;
    QString connectedAs_;
    bool settingsUnlocked_ = false;
    std::optional<Passcode> passcode_;
    QString configURL_;
    bool foreignFolder_ = false;  // the data folder belongs to another user
    QString systemDefaultsFile_;
    QString organisationLanguage_;
    std::shared_ptr<const StartAtLogin> startAtLogin_;
};

}  // namespace corva
