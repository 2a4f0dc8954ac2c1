#pragma once

#include <QString>

namespace corva::HelpPage {

// The page that explains how to get window access (on Wayland: choose the X11 session). An
// installed program reads it from the installation's data folder; a build-tree run from the
// source tree, so it can be tried without installing.
QString windowAccessPath();

// Opens that page in the default browser; false when it is missing or nothing opened it.
bool openWindowAccess();

}  // namespace corva::HelpPage
