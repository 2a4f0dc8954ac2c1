#include "platform/linux/LinuxDesktop.h"

namespace corva {

LinuxDesktop::LinuxDesktop()
    : startAtLogin_(std::make_shared<LaunchAtLogin>()),
      identity_(std::make_shared<LinuxMachineIdentity>()) {}

std::unique_ptr<Desktop> makeDesktop() {
    return std::make_unique<LinuxDesktop>();
}

}  // namespace corva
