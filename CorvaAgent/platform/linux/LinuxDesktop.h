#pragma once

#include "platform/linux/LaunchAtLogin.h"
#include "platform/linux/LinuxMachineIdentity.h"
#include "platform/linux/LinuxProbes.h"
#include "platform/linux/LinuxTrayHost.h"
#include "platform/linux/PolkitAdminCheck.h"
#include "platform/linux/X11PopupHints.h"
#include "platform/linux/X11TrayColors.h"
#include "shell/Desktop.h"

namespace corva {

// The Linux desktop: xcb or the Wayland compositor's backend and /proc for the probes, XDG
// autostart, systemd's machine id, polkit, StatusNotifierItem or XEmbed for the tray.
class LinuxDesktop : public Desktop {
  public:
    LinuxDesktop();

    ActiveWindow& window() override { return probes_.window(); }
    IdleMonitor& idle() override { return probes_.idle(); }
    ProcessTimes& times() override { return probes_.times(); }
    WindowAccess& access() override { return probes_.access(); }

    std::shared_ptr<const StartAtLogin> startAtLogin() override { return startAtLogin_; }
    std::shared_ptr<const MachineIdentity> machineIdentity() override { return identity_; }
    AdminCheck& adminCheck() override { return admin_; }
    TrayHostDetector& trayHost() override { return trayHost_; }
    PopupWindowHints& popupHints() override { return popupHints_; }
    PanelColors& panelColors() override { return panelColors_; }
    AccessSteps accessSteps() const override {
        return probes_.session().kind == DesktopSession::Kind::Gnome ? AccessSteps::LogInAgain
                                                                     : AccessSteps::X11Session;
    }

  private:
    LinuxProbes probes_;
    std::shared_ptr<const LaunchAtLogin> startAtLogin_;
    std::shared_ptr<const LinuxMachineIdentity> identity_;
    PolkitAdminCheck admin_;
    LinuxTrayHost trayHost_;
    X11PopupHints popupHints_;
    X11TrayColors panelColors_;
};

}  // namespace corva
