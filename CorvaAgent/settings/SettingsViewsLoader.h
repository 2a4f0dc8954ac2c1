#pragma once

#include <QStringList>
#include <memory>

#include "settings/SettingsViews.h"

namespace corva {

// The settings views as the program holds them. The first call that needs a window loads the
// views module and makes the views through its entry point; until then nothing of Qt Quick or
// Qml is mapped, nothing is shown and the questions have their "no window" answers. When the
// module cannot be loaded, one warning says why and the windows stay closed; the tray keeps
// working. The module stays loaded until the process ends (its types, engine and windows live
// as long).
class SettingsViewsLoader final : public SettingsViews {
  public:
    explicit SettingsViewsLoader(Context context);
    ~SettingsViewsLoader() override;

    void togglePopover(QSystemTrayIcon* from) override;
    bool isPopoverShown() const override;
    QWindow* popover() const override;

    void setPermissionSteps(AccessSteps steps) override;
    void showPermissionWindow() override;
    void closePermissionWindow() override;
    bool isPermissionWindowVisible() const override;
    QWindow* permissionWindow() const override;

    bool isLoaded() const { return views_ != nullptr; }

    // Where the module is looked for, in this order: beside the program's installation
    // (<prefix>/bin/../lib/<arch>/corva-agent/), and, for a program that does not run from its
    // installed folder, the build tree it was built in. Never the current folder nor anything
    // the environment names: the module runs as the agent.
    static QStringList modulePaths();
    // Tests point the loader at module files of their own (a missing or a broken one); an
    // empty list restores the real places.
    static void setModulePathsForTesting(const QStringList& paths);
    // Ends the QML engine of a module already loaded (nothing when none is), once every loader
    // is gone: the leak check of a test then sees only what outlived the engine. The module
    // itself stays mapped.
    static void endModuleForTesting();

  private:
    SettingsViews* views();

    Context context_;
    AccessSteps steps_ = AccessSteps::X11Session;
    std::unique_ptr<SettingsViews> views_;
    bool failed_ = false;
};

}  // namespace corva
