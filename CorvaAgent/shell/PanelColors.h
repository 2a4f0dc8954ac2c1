#pragma once

#include <QColor>
#include <optional>

namespace corva {

// What the tray host says about its panel's colours, so that the icon's line can follow them
// as the status item follows the menu bar. The Linux realisation reads the XEmbed tray's
// _NET_SYSTEM_TRAY_COLORS (platform/linux/X11TrayColors).
class PanelColors {
  public:
    virtual ~PanelColors() = default;
    // The colour the tray that shows the icon draws its own symbols in; no value when it says
    // nothing (a StatusNotifierItem host never does).
    virtual std::optional<QColor> foreground() = 0;
};

}  // namespace corva
