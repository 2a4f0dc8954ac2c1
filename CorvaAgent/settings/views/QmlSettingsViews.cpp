#include "settings/views/QmlSettingsViews.h"

#include <QQuickWindow>

#include "settings/views/QmlHost.h"

namespace corva {

QmlSettingsViews::QmlSettingsViews(const Context& context)
    : popover_(context.model, context.authorize, context.hints),
      permission_(context.model, context.access) {}

void QmlSettingsViews::togglePopover(QSystemTrayIcon* from) {
    popover_.toggle(from);
}

bool QmlSettingsViews::isPopoverShown() const {
    return popover_.isShown();
}

QWindow* QmlSettingsViews::popover() const {
    return popover_.window();
}

void QmlSettingsViews::setPermissionSteps(AccessSteps steps) {
    permission_.setSteps(steps == AccessSteps::LogInAgain
                             ? PermissionWindowController::Steps::LogInAgain
                             : PermissionWindowController::Steps::X11Session);
}

void QmlSettingsViews::showPermissionWindow() {
    permission_.show();
}

void QmlSettingsViews::closePermissionWindow() {
    permission_.close();
}

bool QmlSettingsViews::isPermissionWindowVisible() const {
    return permission_.isWindowVisible();
}

QWindow* QmlSettingsViews::permissionWindow() const {
    return permission_.window();
}

}  // namespace corva

corva::SettingsViews* corva_create_settings_views(const corva::SettingsViews::Context& context) {
    return new corva::QmlSettingsViews(context);
}

void corva_end_settings_views() {
    corva::QmlHost::shutDown();
}
