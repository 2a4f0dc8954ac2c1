#pragma once

#include <memory>

namespace corva {

class ActiveWindow;
class AdminCheck;
class IdleMonitor;
class MachineIdentity;
class PanelColors;
class PopupWindowHints;
class ProcessTimes;
class StartAtLogin;
class TrayHostDetector;
class WindowAccess;

// Every desktop service the agent uses, each behind the interface beside its consumer. The
// platform folder the build links defines makeDesktop(); nothing else chooses a realisation.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // The probes the sampler reads.
    virtual ActiveWindow& window() = 0;
    virtual IdleMonitor& idle() = 0;
    virtual ProcessTimes& times() = 0;
    virtual WindowAccess& access() = 0;

    virtual std::shared_ptr<const StartAtLogin> startAtLogin() = 0;
    virtual std::shared_ptr<const MachineIdentity> machineIdentity() = 0;
    virtual AdminCheck& adminCheck() = 0;
    virtual TrayHostDetector& trayHost() = 0;
    virtual PopupWindowHints& popupHints() = 0;
    virtual PanelColors& panelColors() = 0;

    // What the user does when window access is missing: choose an X11 session at the login
    // screen, or log out and in once (GNOME Shell loads the agent's extension at login).
    enum class AccessSteps { X11Session, LogInAgain };
    virtual AccessSteps accessSteps() const { return AccessSteps::X11Session; }
};

// Create it on the main thread after the application object.
std::unique_ptr<Desktop> makeDesktop();

}  // namespace corva
