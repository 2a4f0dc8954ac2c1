#include "shell/AppDelegate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "account/MachineIdentity.h"
#include "capture/Probes.h"
#include "capture/Sampler.h"
#include "cli/AgentState.h"
#include "cli/StateRecorder.h"
#include "i18n/Translations.h"
#include "settings/SettingsViewsLoader.h"
#include "settings/Theme.h"
#include "shell/AdminCheck.h"
#include "shell/AuthorizationGate.h"
#include "shell/CorvaIcon.h"
#include "shell/TrayWait.h"
#include "shell/UpdateDialog.h"
#include "shell/Updater.h"
#include "sync/Syncer.h"

namespace corva {

namespace {
constexpr int kVisibilityCheckMs = 3000;
// The sampler's period.
constexpr int kTickMs = 3000;

QIcon themeIcon(const char* name) {
    return QIcon::fromTheme(QString::fromLatin1(name));
}
}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), desktop_(makeDesktop()) {
    trayLine_.setHost(&desktop_->panelColors());
    model_.setStartAtLogin(desktop_->startAtLogin());
    MachineIdentity::install(desktop_->machineIdentity());
    gate_ = std::make_unique<AuthorizationGate>(model_, desktop_->adminCheck());
    translations_ = std::make_unique<Translations>(model_);
    connect(translations_.get(), &Translations::languageChanged, this, [this] {
        ++languageGeneration_;
        scheduleRefresh();
    });
    updater_ = std::make_unique<Updater>();
    updater_->start();
}

// The members go in reverse order of declaration (see the header).
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    model_.load();
    model_.applyLaunchAtLogin();
    views_ = std::make_unique<SettingsViewsLoader>(SettingsViews::Context{
        model_, desktop_->access(),
        // Through the same one-prompt-at-a-time guard as pausing and quitting.
        [this](const QString& reason) { return autoriza(reason, AdminAction::settings); },
        &desktop_->popupHints()});
    // GNOME Shell loads the agent's extension at login; elsewhere the way out is an X11 session.
    if (desktop_->accessSteps() == Desktop::AccessSteps::LogInAgain)
        views_->setPermissionSteps(SettingsViews::AccessSteps::LogInAgain);
    setupMenu();
    model_.setAccessibilityOK(desktop_->access().isTrusted());
    // There is no system prompt to ask for on Linux; the window explains what to do.
    if (!model_.accessibilityOK()) views_->showPermissionWindow();

    nagTimer_ = std::make_unique<QTimer>();
    nagTimer_->setInterval(reminderIntervalMs_);
    connect(nagTimer_.get(), &QTimer::timeout, this, [this] {
        if (!model_.accessibilityOK() && views_ && !views_->isPermissionWindowVisible())
            views_->showPermissionWindow();
    });
    // Only while access is missing: with access there it would wake the process every minute
    // for nothing.
    connect(&model_, &AppModel::changed, nagTimer_.get(), [this] {
        if (model_.accessibilityOK())
            nagTimer_->stop();
        else if (!nagTimer_->isActive())
            nagTimer_->start();
    });
    if (!model_.accessibilityOK()) nagTimer_->start();

    sampler_ = std::make_unique<Sampler>(
        store_, kTickMs / 1000.0,
        Sampler::Probes{desktop_->window(), desktop_->idle(), desktop_->times()});
    QPointer<AppDelegate> self(this);
    sampler_->onUpdate = [self](const Sample&) {
        if (self) self->onSample();
    };
    sampler_->isPaused = [self] { return self ? self->model_.paused() : false; };
    // Without window access (a Wayland compositor without an answering backend) the sampler
    // stores nothing; the flag follows at once.
    sampler_->canObserve = [self] { return self && self->readAccess(); };
    sampler_->start();

    syncer_ = std::make_unique<Syncer>(store_, model_, nullptr);
    syncer_->start();
    // What `corva-agent status` reads: access, the identity label, the last upload.
    stateRecorder_ =
        std::make_unique<StateRecorder>(model_, *syncer_, desktop_->access().backendName(),
                                        AgentState::fileIn(QFileInfo(store_.path()).path()));

    connect(&model_, &AppModel::changed, this, &AppDelegate::scheduleRefresh);
    model_.refreshIdentity();
    refreshIcon();
    qInfo().noquote() << QStringLiteral("CorvaAgent iniciado. DB: ") + store_.path();
}

void AppDelegate::onSample() {
    // Every assignment tells all of the model's listeners (translations, icon, the popover's
    // bindings); a value that is still the same has nothing to tell them.
    // Window access was read just before this sample (the sampler's canObserve).
    const int pending = store_.pendingKnown();
    if (pending != model_.pending()) model_.setPending(pending);
    // The first tick runs before the uploader exists.
    if (syncer_) syncer_->afterTick(kTickMs);
    // A database that takes no writes (a full disk, say) records nothing: `status` says so.
    if (stateRecorder_) stateRecorder_->setDatabaseWritesFailing(store_.writesFailing());
    // Nothing to draw here: a change of the model or the palette has queued its own refresh.
}

bool AppDelegate::readAccess() {
    const bool trusted = desktop_->access().isTrusted();
    if (trusted != model_.accessibilityOK()) model_.setAccessibilityOK(trusted);
    return trusted;
}

void AppDelegate::scheduleRefresh() {
    // Many changes in one pass of the event loop make one redraw.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            refreshIcon();
        },
        Qt::QueuedConnection);
}

// ---- termination -------------------------------------------------------------------------

bool AppDelegate::applicationShouldTerminate() {
    if (quitAuthorized_) return true;
    if (!autoriza(tr("Quitting Corvane requires authorization."), AdminAction::quit)) return false;
    quitAuthorized_ = true;
    return true;
}

void AppDelegate::applicationWillTerminate() {
    if (sampler_) sampler_->flushCurrent();
}

void AppDelegate::requestTermination() {
    if (terminating_) return;
    if (!applicationShouldTerminate()) return;
    terminating_ = true;
    applicationWillTerminate();
    // exit() rather than quit(): quit() sends the Quit event that the filter below routes
    // back through this gate.
    QCoreApplication::exit(0);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp) {
        if (event->type() == QEvent::Quit && !terminating_) {
            // Someone asked the application to quit: that is a quit request like any other.
            QMetaObject::invokeMethod(this, &AppDelegate::requestTermination, Qt::QueuedConnection);
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::ApplicationPaletteChange) {
            trayLine_.readHost();
            scheduleRefresh();
        }
        // Any translator installed or removed, by whoever: the menu texts are built anew.
        if (event->type() == QEvent::LanguageChange) {
            ++languageGeneration_;
            scheduleRefresh();
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- authorization gate ------------------------------------------------------------------

bool AppDelegate::autoriza(const QString& reason, AdminAction action) {
    // One prompt at a time, whichever gate asks (settings, pause, quit): a request that
    // arrives while one is open (a second signal, a second start, a menu click from the tray
    // host) is refused rather than stacked.
    if (authorizing_) return false;
    authorizing_ = true;
    const bool granted = gate_->ask(reason, action);
    authorizing_ = false;
    return granted;
}

void AppDelegate::applicationShouldHandleReopen() {
    if (views_ && !views_->isPopoverShown()) openSettings();
}

void AppDelegate::togglePause() {
    const bool wasPaused = model_.paused();
    if (!wasPaused &&
        !autoriza(tr("Pausing Corvane tracking requires authorization."), AdminAction::pause))
        return;
    model_.setPaused(!wasPaused);
}

void AppDelegate::quit() {
    QMetaObject::invokeMethod(this, &AppDelegate::requestTermination, Qt::QueuedConnection);
}

void AppDelegate::openSettings() {
    if (views_) views_->togglePopover(statusItem_.get());
}

// ---- updates -----------------------------------------------------------------------------

void AppDelegate::installUpdate() {
    const std::optional<Updater::Update> update = updater_->pending();
    if (!update) return;

    UpdateDialog dialog(*update);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() == QDialog::Accepted) QDesktopServices::openUrl(update->downloadURL);
    // Seen: the item goes until a later check announces a version again.
    updater_->finish();
}

// ---- status item and menu ----------------------------------------------------------------

void AppDelegate::setupMenu() {
    if (menu_) return;
    QTimer::singleShot(kVisibilityCheckMs, this, [this] {
        if (!statusItem_ || !QSystemTrayIcon::isSystemTrayAvailable())
            qWarning().noquote() << QStringLiteral(
                "CorvaAgent: ícone da barra de menus está oculto (barra cheia/notch)");
    });

    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName(QStringLiteral("statusMenu"));
    connect(menu_.get(), &QMenu::aboutToShow, this, &AppDelegate::menuWillOpen);

    statusLineItem_ = menu_->addAction(QString());
    statusLineItem_->setEnabled(false);
    menu_->addSeparator();

    ajustesItem_ = menu_->addAction(themeIcon("preferences-system"), QString());
    ajustesItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(ajustesItem_, &QAction::triggered, this, &AppDelegate::openSettings);
    menu_->addSeparator();

    pauseItem_ = menu_->addAction(themeIcon("media-playback-pause"), QString());
    connect(pauseItem_, &QAction::triggered, this, [this] {
        // Out of the menu's own event handling before a modal prompt opens.
        QMetaObject::invokeMethod(this, &AppDelegate::togglePause, Qt::QueuedConnection);
    });

    updateItem_ = menu_->addAction(themeIcon("system-software-update"), QString());
    updateItem_->setVisible(false);
    connect(updateItem_, &QAction::triggered, this, [this] {
        QMetaObject::invokeMethod(this, &AppDelegate::installUpdate, Qt::QueuedConnection);
    });
    QPointer<AppDelegate> self(this);
    updater_->onUpdateAvailable = [self](std::optional<QString> version) {
        if (!self) return;
        self->pendingUpdateVersion_ = std::move(version);
        self->refreshIcon();
    };

    sairItem_ = menu_->addAction(themeIcon("application-exit"), QString());
    sairItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(sairItem_, &QAction::triggered, this, &AppDelegate::quit);

    qApp->installEventFilter(this);
    createStatusItemWhenHosted();
    refreshIcon();
}

void AppDelegate::createStatusItem() {
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    shown_ = Shown{};
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A left click opens the menu too, as a click on the icon does elsewhere.
                if (reason == QSystemTrayIcon::Trigger && menu_ && !menu_->isVisible())
                    menu_->popup(QCursor::pos());
            });
    if (menu_) statusItem_->setContextMenu(menu_.get());
    trayLine_.readHost();
    refreshIcon();
    statusItem_->show();
}

void AppDelegate::createStatusItemWhenHosted() {
    if (statusItem_) return;
    if (!trayWait_) {
        trayWait_ = std::make_unique<TrayWait>(desktop_->trayHost());
        connect(trayWait_.get(), &TrayWait::mayBeHosted, this,
                &AppDelegate::createStatusItemWhenHosted);
    }
    if (!trayWait_->hosted()) return;
    // The wait may be asking from its own signal: it is dropped on the next pass of the event
    // loop (or with the delegate, in member order, if that comes first).
    trayWait_->disconnect(this);
    QMetaObject::invokeMethod(
        this, [this] { trayWait_.reset(); }, Qt::QueuedConnection);
    createStatusItem();
}

void AppDelegate::menuWillOpen() {
    model_.refreshIdentity();
}

void AppDelegate::refreshIcon() {
    if (!statusItem_) return;
    const AppModel::IconState state = model_.iconState();

    const quint64 line = trayLine_.key();
    const bool dark = Theme::dark();
    if (shown_.state != int(state) || shown_.line != line || shown_.dark != dark) {
        statusItem_->setIcon(
            CorvaIcon::statusIcon(CorvaIcon::dotColor(state), trayLine_.line(), trayLine_.halo()));
        if (statusLineItem_) statusLineItem_->setIcon(CorvaIcon::menuDot(state));
        if (pauseItem_)
            pauseItem_->setIcon(
                themeIcon(model_.paused() ? "media-playback-start" : "media-playback-pause"));
        shown_.state = int(state);
        shown_.line = line;
        shown_.dark = dark;
    }
    // The texts follow only these; a tick that changed none of them builds no text at all.
    const bool reachable = model_.serverReachable();
    const bool paused = model_.paused();
    if (shown_.textState == int(state) && shown_.reachable == reachable &&
        shown_.paused == paused && shown_.update == pendingUpdateVersion_ &&
        shown_.language == languageGeneration_)
        return;
    shown_.textState = int(state);
    shown_.reachable = reachable;
    shown_.paused = paused;
    shown_.update = pendingUpdateVersion_;
    shown_.language = languageGeneration_;

    const QString tip = CorvaIcon::toolTip(state);
    if (tip != shown_.toolTip) {
        statusItem_->setToolTip(tip);
        shown_.toolTip = tip;
    }

    // QAction ignores a text it already has, so these cost nothing when nothing changed.
    if (statusLineItem_) statusLineItem_->setText(CorvaIcon::statusLine(state, reachable));
    if (ajustesItem_) ajustesItem_->setText(tr("Settings…"));
    if (pauseItem_) pauseItem_->setText(paused ? tr("Resume tracking") : tr("Pause tracking"));
    if (pendingUpdateVersion_ && updateItem_)
        updateItem_->setText(tr("New version %1").arg(*pendingUpdateVersion_));
    if (updateItem_) updateItem_->setVisible(pendingUpdateVersion_.has_value());
    if (sairItem_) sairItem_->setText(tr("Quit"));
}

}  // namespace corva
