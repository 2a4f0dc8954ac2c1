#pragma once

#include "shell/PanelColors.h"

namespace corva {

// The XEmbed tray's _NET_SYSTEM_TRAY_COLORS, unless a StatusNotifierItem host is there (Qt
// then shows the icon through it, and such a host says nothing about its colours): twelve CARDINALs
// (foreground, error, warning, success; red, green, blue each 0-65535) on the window that owns
// _NET_SYSTEM_TRAY_S0. Asked rarely (when the icon is made, when the palette changes), each time on
// a short connection of its own to $DISPLAY.
class X11TrayColors : public PanelColors {
  public:
    std::optional<QColor> foreground() override;
};

}  // namespace corva
