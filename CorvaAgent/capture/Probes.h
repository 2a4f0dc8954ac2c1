#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corva {

// The desktop as the sampler sees it. Each interface has a Linux realisation under
// platform/linux/; tests drive the sampler with scripted ones. None of them throws or reports
// an error: a failure is the neutral value documented on each operation.

class ActiveWindow {
  public:
    struct Info {
        QString bundleID;     // "unknown" when the application has none
        QString appName;      // the bundleID when the application has no name
        qint32 pid = 0;       // 0 when unknown
        QString windowTitle;  // raw, not yet cleaned; empty when it cannot be read
    };
    virtual ~ActiveWindow() = default;
    // The frontmost application, or no value when nothing is frontmost.
    virtual std::optional<Info> current() = 0;
};

class IdleMonitor {
  public:
    virtual ~IdleMonitor() = default;
    // Seconds since the user's last input of any kind (passed on unchanged, may be non-finite).
    virtual double idleSeconds() = 0;
    // Whether the login session's screen is locked; false when nothing answers.
    virtual bool screenLocked() = 0;
};

// Cumulative processor time of a process, the one platform reading ProcessCPU needs.
class ProcessTimes {
  public:
    virtual ~ProcessTimes() = default;
    // User plus system time of the whole process in nanoseconds; no value when it cannot be
    // read (for example because the process has exited).
    virtual std::optional<quint64> cpuNanos(qint32 pid) = 0;
};

// Whether the agent can observe windows at all (the counterpart of the accessibility
// permission): on Linux, an X11 display is reachable on an X11 session, or the compositor's
// backend answers on a Wayland one.
class WindowAccess {
  public:
    virtual ~WindowAccess() = default;
    virtual bool isTrusted() = 0;
    // What windows are observed through ("X11", or the Wayland backend); empty when unknown.
    virtual QString backendName() const { return {}; }
};

}  // namespace corva
