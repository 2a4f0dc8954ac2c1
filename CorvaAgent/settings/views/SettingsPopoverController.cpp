#include "settings/views/SettingsPopoverController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>

#include "model/AppModel.h"
#include "settings/PopupWindowHints.h"
#include "settings/views/QmlHost.h"
#include "settings/views/SettingsBridge.h"

namespace corva {

namespace {
// Gap between the icon and the popover.
constexpr int kGap = 4;
// Room left between the popover and the screen's left and right edges, where there is room.
constexpr int kEdgeMargin = 8;
// A click on the tray icon first takes the focus from the popover, which closes it; the
// toggle that the same click then delivers must not open it again.
constexpr qint64 kReopenGuardMs = 300;
}  // namespace

SettingsPopoverController::SettingsPopoverController(AppModel& model, Authorize authorize,
                                                     PopupWindowHints* hints, QObject* parent)
    : QObject(parent),
      model_(model),
      authorize_(std::move(authorize)),
      hints_(hints),
      bridge_(new SettingsBridge(model, this)) {}

SettingsPopoverController::~SettingsPopoverController() {
    delete popover_.data();
}

bool SettingsPopoverController::isShown() const {
    return popover_ && popover_->isVisible();
}

QQuickWindow* SettingsPopoverController::window() const {
    return popover_.data();
}

QRect SettingsPopoverController::placement(const QRect& anchor, const QSize& size,
                                           const QRect& available) {
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 1 + kGap;
    if (y + size.height() > available.bottom() + 1 &&
        anchor.top() - kGap - size.height() >= available.top()) {
        y = anchor.top() - kGap - size.height();
    }
    // Off the screen's left and right edges by a margin (its top or bottom edge faces the
    // icon, at the gap from it); larger than the screen: keep the top-left corner visible.
    const QRect room = size.width() <= available.width() - 2 * kEdgeMargin
                           ? available.adjusted(kEdgeMargin, 0, -kEdgeMargin, 0)
                           : available;
    x = std::max(room.left(), std::min(x, room.right() + 1 - size.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void SettingsPopoverController::toggle(QSystemTrayIcon* from) {
    if (!from || authorizing_) return;
    if (isShown()) {
        popover_->close();
        return;
    }
    if (sinceFocusClose_.isValid() && sinceFocusClose_.elapsed() < kReopenGuardMs) return;

    if (model_.configured() && !model_.settingsUnlocked()) {
        QPointer<SettingsPopoverController> self(this);
        authorizing_ = true;
        const bool granted = authorize();
        if (!self) return;
        authorizing_ = false;
        if (!granted) return;
        model_.setSettingsUnlocked(true);
    }
    if (!ensureWindow()) return;

    const QRect icon = from->geometry();
    anchor_ = icon.isValid() && !icon.isEmpty() ? icon : QRect(QCursor::pos(), QSize(1, 1));
    wasActive_ = false;
    place();
    if (hints_) hints_->skipTaskbar(popover_);
    popover_->show();
    // Some window managers place a new window themselves and ignore where it asked to go;
    // a move of the mapped window is honoured.
    place();
    popover_->raise();
    popover_->requestActivate();
}

bool SettingsPopoverController::authorize() {
    return authorize_ && authorize_(tr("Opening Corvane Settings requires authorization."));
}

bool SettingsPopoverController::ensureWindow() {
    if (popover_) return true;
    QQuickView* view = QmlHost::createView(
        QStringLiteral("SettingsView.qml"),
        {{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(&model_))},
         {QStringLiteral("actions"), QVariant::fromValue(static_cast<QObject*>(bridge_))}});
    if (!view) return false;
    view->setObjectName(QStringLiteral("SettingsPopover"));
    view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view->setColor(Qt::transparent);
    popover_ = view;

    connect(view, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) popoverDidClose();
        emit shownChanged(visible);
    });
    connect(view, &QWindow::activeChanged, this, [this] {
        if (!popover_) return;
        if (popover_->isActive()) {
            // Placed by the window manager after all (the move above raced its placement).
            if (!wasActive_) place();
            wasActive_ = true;
        } else if (wasActive_ && popover_->isVisible()) {
            sinceFocusClose_.start();
            popover_->close();
        }
    });
    // The content grows and shrinks (gate, tabs); keep the popover attached to the icon.
    connect(view, &QWindow::heightChanged, this, [this] {
        if (isShown()) place();
    });
    return true;
}

void SettingsPopoverController::place() {
    const QPoint probe = anchor_.center();
    QScreen* screen = QGuiApplication::screenAt(probe);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(probe, QSize(1, 1));
    const QSize size(kWidth, std::max(1, popover_->height()));
    popover_->setPosition(placement(anchor_, size, available).topLeft());
}

void SettingsPopoverController::popoverDidClose() {
    wasActive_ = false;
    model_.setSettingsUnlocked(false);
}

}  // namespace corva
