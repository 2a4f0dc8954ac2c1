#pragma once

#include "shell/TrayHostDetector.h"

namespace corva {

// A StatusNotifierItem host on the session bus or an XEmbed tray on the X display.
class LinuxTrayHost : public TrayHostDetector {
  public:
    bool present() override;
    // Watches the session bus for a StatusNotifierWatcher; an XEmbed tray is found by asking
    // again.
    QObject* watch(QObject* parent, std::function<void()> appeared) override;
};

}  // namespace corva
