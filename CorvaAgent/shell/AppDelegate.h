#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "model/AppModel.h"
#include "shell/AdminAction.h"
#include "shell/Desktop.h"
#include "shell/TrayLine.h"
#include "storage/Store.h"

#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QTimer;

namespace corva {

class AuthorizationGate;
class Sampler;
class SettingsViewsLoader;
class StateRecorder;
class Syncer;
class Translations;
class TrayWait;
class Updater;

// Owns every long-lived object of the agent, starts them in a fixed order, keeps the tray
// icon in step with the model and guards termination. One per process, owned by main().
class AppDelegate : public QObject {
    Q_OBJECT
  public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Start-up, once, after the event loop's application object exists.
    void applicationDidFinishLaunching();
    // The termination gate: true when quitting may go ahead (asks once, then remembers).
    bool applicationShouldTerminate();
    // The last words: the open session is written.
    void applicationWillTerminate();
    // Every quit request (menu, signals, the session) ends up here: gate, flush, leave the
    // event loop.
    void requestTermination();
    // Another start of the agent in this session: the settings open (unless they are open).
    void applicationShouldHandleReopen();

    // True when the person at the computer proved authority (passcode, or a local
    // administrator when the organisation has set none).
    bool autoriza(const QString& reason, AdminAction action);

    // Menu actions.
    void togglePause();
    void quit();
    void openSettings();
    void installUpdate();

    void setupMenu();
    void refreshIcon();
    void menuWillOpen();

    AppModel& model() { return model_; }
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QMenu* menu() const { return menu_.get(); }
    Updater* updater() const { return updater_.get(); }
    bool quitAuthorized() const { return quitAuthorized_; }
    // The popover and the permission window; their module is loaded when one is first needed.
    SettingsViewsLoader* views() const { return views_.get(); }
    // How often a closed permission window comes back while access is missing (tests shorten
    // it); takes effect at start-up.
    void setReminderInterval(int ms) { reminderIntervalMs_ = ms; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onSample();
    // Reads window access into the model; true when windows can be observed.
    bool readAccess();
    void scheduleRefresh();
    void createStatusItem();
    void createStatusItemWhenHosted();

    // Everything the delegate owns is a member or a unique_ptr, declared so that whatever uses
    // another object comes after it: members are destroyed in reverse order, so each object
    // goes before the model, the store and the desktop services it holds by reference. (Qt
    // parenting would delete the children in ~QObject, after all of these members are gone.)
    // The raw QAction pointers are the menu's own actions and die with it.
    AppModel model_;
    Store store_;
    // The desktop services, chosen once; after the application object, as the probes need.
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<Translations> translations_;
    std::unique_ptr<AuthorizationGate> gate_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<Sampler> sampler_;
    std::unique_ptr<Syncer> syncer_;
    std::unique_ptr<StateRecorder> stateRecorder_;
    std::unique_ptr<SettingsViewsLoader> views_;
    std::unique_ptr<QTimer> nagTimer_;
    std::unique_ptr<TrayWait> trayWait_;
    std::unique_ptr<QMenu> menu_;
    // After its menu, so that it goes first: the tray host never sees an icon without a menu.
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    QAction* statusLineItem_ = nullptr;
    QAction* ajustesItem_ = nullptr;
    QAction* pauseItem_ = nullptr;
    QAction* updateItem_ = nullptr;
    QAction* sairItem_ = nullptr;
    std::optional<QString> pendingUpdateVersion_;
    int reminderIntervalMs_ = 60 * 1000;
    TrayLine trayLine_;
    bool quitAuthorized_ = false;

    bool refreshQueued_ = false;
    bool authorizing_ = false;
    bool terminating_ = false;
    // What the tray shows now, so that an unchanged refresh sends nothing to the tray host.
    struct Shown {
        int state = -1;
        quint64 line = 0;
        bool dark = false;
        QString toolTip;
        // What the menu texts were built from; -1: not built yet.
        int textState = -1;
        bool reachable = false;
        bool paused = false;
        std::optional<QString> update;
        quint64 language = 0;
    } shown_;
    // Counts the translator swaps, which change what every tr() returns.
    quint64 languageGeneration_ = 0;
};

}  // namespace corva
