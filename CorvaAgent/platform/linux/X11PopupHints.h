#pragma once

#include "platform/linux/PopupHints.h"
#include "settings/PopupWindowHints.h"

namespace corva {

// Popup hints through the window manager's _NET_WM_STATE; nothing outside X11.
class X11PopupHints : public PopupWindowHints {
  public:
    void skipTaskbar(QWindow* window) override { PopupHints::skipTaskbar(window); }
};

}  // namespace corva
