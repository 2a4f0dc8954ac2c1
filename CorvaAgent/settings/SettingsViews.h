#pragma once

#include <QString>
#include <functional>

class QSystemTrayIcon;
class QWindow;

namespace corva {

class AppModel;
class PopupWindowHints;
class WindowAccess;

// The agent's windows that show QML views: the settings popover and the permission window. The
// program knows them through this interface only. Their realisation (views/, over Qt Quick and
// Qml) is the module libcorva_views.so, which SettingsViewsLoader loads when a window is first
// needed, so an agent whose windows never open never maps the QML stack.
class SettingsViews {
  public:
    // Asks for authority before a configured computer's settings open; `reason` says what
    // for. Without one the settings of a configured computer stay closed.
    using Authorize = std::function<bool(const QString& reason)>;

    // What the user has to do for window access on this desktop: choose an X11 session at the
    // login screen, or (GNOME, whose shell loads the agent's extension at login) log out and in
    // once.
    enum class AccessSteps { X11Session, LogInAgain };

    // What the windows work with; model, access and hints (which may be null) outlive them.
    struct Context {
        AppModel& model;
        WindowAccess& access;
        Authorize authorize;
        PopupWindowHints* hints = nullptr;
    };

    virtual ~SettingsViews() = default;

    // Opens the popover under the tray icon (after authorization where needed) or closes it if
    // it is shown. Does nothing without an icon.
    virtual void togglePopover(QSystemTrayIcon* from) = 0;
    virtual bool isPopoverShown() const = 0;
    virtual QWindow* popover() const = 0;  // null until first shown

    virtual void setPermissionSteps(AccessSteps steps) = 0;  // before the first show
    // Brings the permission window up (made on first use) and watches every 2 s until access
    // is there, then closes it.
    virtual void showPermissionWindow() = 0;
    virtual void closePermissionWindow() = 0;
    virtual bool isPermissionWindowVisible() const = 0;
    virtual QWindow* permissionWindow() const = 0;  // null until first shown
};

}  // namespace corva

// The module's one entry point: new views for `context`, owned by the caller.
extern "C" {
using CorvaCreateSettingsViews = corva::SettingsViews* (*)(const corva::SettingsViews::Context&);
}
inline constexpr const char* kCorvaCreateSettingsViews = "corva_create_settings_views";
// Ends the module's QML engine once no views are left on it. The program never calls it (the
// engine lives as long as the process); tests do, so that a leak check sees only what outlived
// the engine.
extern "C" {
using CorvaEndSettingsViews = void (*)();
}
inline constexpr const char* kCorvaEndSettingsViews = "corva_end_settings_views";
