#include "settings/views/PermissionWindowController.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include "capture/Probes.h"
#include "model/AppModel.h"
#include "settings/views/QmlHost.h"
#include "settings/views/SettingsBridge.h"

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
        if (QQuickItem* root = qobject_cast<QQuickView*>(window_.data())->rootObject())
            root->setProperty("steps", stepsName(steps_));
}

QQuickWindow* PermissionWindowController::window() const {
    return window_.data();
}

bool PermissionWindowController::isWindowVisible() const {
    return window_ && window_->isVisible();
}

void PermissionWindowController::show() {
    if (!window_) {
        auto* bridge = new SettingsBridge(model_, this);
        QQuickView* view = QmlHost::createView(
            QStringLiteral("PermissionView.qml"),
            {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&model_))},
             {QStringLiteral("actions"), QVariant::fromValue(static_cast<QObject*>(bridge))},
             {QStringLiteral("steps"), stepsName(steps_)}});
        if (!view) {
            delete bridge;
        } else {
            view->setObjectName(QStringLiteral("PermissionWindow"));
            // The title keeps the language of the moment the window was made.
            view->setTitle(tr("Corvane — Permission required"));
            view->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
            // Not resizable: the content decides the size. The limits move first so that the
            // window manager lets the window follow a content that grows (a longer language).
            QQuickItem* root = view->rootObject();
            const auto fix = [view, root] {
                const QSize size(qRound(root->width()), qRound(root->height()));
                view->setMinimumSize(size);
                view->setMaximumSize(size);
                view->resize(size);
            };
            fix();
            connect(root, &QQuickItem::heightChanged, view, fix);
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
