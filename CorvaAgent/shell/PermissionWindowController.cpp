#include "shell/PermissionWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "capture/Probes.h"
#include "model/AppModel.h"
#include "settings/SettingsBridge.h"
#include "settings/ViewHost.h"
#include "settings/ViewModule.h"

namespace corva {

namespace {
constexpr int kPollMs = 2000;

QString stepsName(PermissionWindowController::Steps steps) {
    return steps == PermissionWindowController::Steps::LogInAgain ? QStringLiteral("relogin")
                                                                  : QStringLiteral("x11");
}
}  // namespace

PermissionWindowController::PermissionWindowController(AppModel& model, WindowAccess& access,
                                                       QObject* parent)
    : QObject(parent), model_(model), access_(access) {}

PermissionWindowController::~PermissionWindowController() {
    delete window_.data();
}

void PermissionWindowController::setSteps(Steps steps) {
    steps_ = steps;
    if (window_)
        if (ViewHost* views = ViewModule::host())
            views->setRootProperty(window_, "steps", stepsName(steps_));
}

QQuickWindow* PermissionWindowController::window() const {
    // The shell knows QQuickWindow by name only (it does not link Qt Quick), so no cast that
    // needs its type information: a QQuickView is a QWindow at the same address.
    return reinterpret_cast<QQuickWindow*>(window_.data());
}

bool PermissionWindowController::isWindowVisible() const {
    return window_ && window_->isVisible();
}

void PermissionWindowController::show() {
    if (!window_) {
        auto* bridge = new SettingsBridge(model_, this);
        ViewHost* views = ViewModule::host();
        QWindow* view =
            !views
                ? nullptr
                : views->createView(
                      QStringLiteral("PermissionView.qml"),
                      {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&model_))},
                       {QStringLiteral("actions"),
                        QVariant::fromValue(static_cast<QObject*>(bridge))},
                       {QStringLiteral("steps"), stepsName(steps_)}});
        if (!view) {
            delete bridge;
        } else {
            view->setObjectName(QStringLiteral("PermissionWindow"));
            // The title keeps the language of the moment the window was made.
            view->setTitle(tr("Corvane — Permission required"));
            view->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
            // Not resizable: the content decides the size.
            views->fixToContent(view);
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect frame(QPoint(), view->size());
                frame.moveCenter(screen->availableGeometry().center());
                view->setPosition(frame.topLeft());
            }
            window_ = view;
        }
    }
    if (window_) {
        window_->show();
        window_->raise();
        window_->requestActivate();
    }
    startPolling();
}

void PermissionWindowController::startPolling() {
    if (!pollTimer_) {
        // A child of the controller: it stops with it, so no firing outlives its owner.
        pollTimer_ = new QTimer(this);
        pollTimer_->setInterval(kPollMs);
        connect(pollTimer_, &QTimer::timeout, this, [this] {
            const bool trusted = access_.isTrusted();
            model_.setAccessibilityOK(trusted);
            if (trusted) close();
        });
    }
    pollTimer_->start();
}

void PermissionWindowController::close() {
    if (pollTimer_) pollTimer_->stop();
    if (window_) window_->close();
}

}  // namespace corva
