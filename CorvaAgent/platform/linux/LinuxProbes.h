#pragma once

#include <memory>

#include "capture/Probes.h"

namespace corva {

// The Linux desktop behind the probe interfaces, created once by the shell: one private xcb
// connection shared by the window and idle probes, /proc for process times. Create it on the
// main thread after the QCoreApplication (it watches the applications folders and the lock
// services on the buses). The display is $DISPLAY; the probes give neutral readings while it
// is unreachable and connect again by themselves.
class LinuxProbes {
  public:
    LinuxProbes();
    ~LinuxProbes();
    LinuxProbes(const LinuxProbes&) = delete;
    LinuxProbes& operator=(const LinuxProbes&) = delete;

    ActiveWindow& window();
    IdleMonitor& idle();
    ProcessTimes& times();
    WindowAccess& access();

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace corva
