#pragma once

#include "settings/SettingsViews.h"
#include "settings/views/PermissionWindowController.h"
#include "settings/views/SettingsPopoverController.h"

namespace corva {

// The views module's side of SettingsViews: the popover and the permission window, both on the
// one QML engine of QmlHost (made when the first of them is shown).
class QmlSettingsViews final : public SettingsViews {
  public:
    explicit QmlSettingsViews(const Context& context);

    void togglePopover(QSystemTrayIcon* from) override;
    bool isPopoverShown() const override;
    QWindow* popover() const override;

    void setPermissionSteps(AccessSteps steps) override;
    void showPermissionWindow() override;
    void closePermissionWindow() override;
    bool isPermissionWindowVisible() const override;
    QWindow* permissionWindow() const override;

  private:
    SettingsPopoverController popover_;
    PermissionWindowController permission_;
};

}  // namespace corva

// Found by SettingsViewsLoader (kCorvaCreateSettingsViews).
extern "C" Q_DECL_EXPORT corva::SettingsViews* corva_create_settings_views(
    const corva::SettingsViews::Context& context);
// Found by SettingsViewsLoader::endModuleForTesting (kCorvaEndSettingsViews).
extern "C" Q_DECL_EXPORT void corva_end_settings_views();
