#pragma once

#include <functional>

class QObject;

namespace corva {

// Whether the desktop would show a tray icon now, as the desktop tells it. The realisation
// lives under platform/.
class TrayHostDetector {
  public:
    virtual ~TrayHostDetector() = default;
    // Asks without creating a tray icon.
    virtual bool present() = 0;
    // Calls `appeared` whenever a tray host may have come up, until the returned object (a
    // child of `parent`) is deleted; null when the desktop has no way to tell.
    virtual QObject* watch(QObject* parent, std::function<void()> appeared) = 0;
};

}  // namespace corva
