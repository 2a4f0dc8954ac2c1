#pragma once

namespace corva::DisplayCheck {

// Whether the interface can start: a Wayland socket exists or the X display answers. A
// platform plugin other than xcb or wayland chosen through QT_QPA_PLATFORM (offscreen, for
// instance) needs neither and counts as available. Without this check Qt aborts the process.
bool available();

}  // namespace corva::DisplayCheck
