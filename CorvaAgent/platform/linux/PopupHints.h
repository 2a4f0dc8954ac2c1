#pragma once

class QWindow;

namespace corva::PopupHints {

// Keeps a not yet shown window out of the taskbar and the pager: the popover is part of the
// tray icon, not a task of its own. Only X11 has a way to say so; elsewhere it does nothing.
// Call before every show(): a window manager drops the hint when the window is hidden.
void skipTaskbar(QWindow* window);

}  // namespace corva::PopupHints
