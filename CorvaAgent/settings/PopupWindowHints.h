#pragma once

class QWindow;

namespace corva {

// What the window system is told about a popup, as the desktop provides it. The realisation
// lives under platform/.
class PopupWindowHints {
  public:
    virtual ~PopupWindowHints() = default;
    // Keeps a not yet shown window out of the taskbar and the pager: the popover is part of
    // the tray icon, not a task of its own. Call before every show().
    virtual void skipTaskbar(QWindow* window) = 0;
};

}  // namespace corva
