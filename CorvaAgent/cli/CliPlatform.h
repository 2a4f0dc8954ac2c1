#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace corva {

// What the command line and the start-up need of the desktop, realised under platform/: the
// session's instance lock, whether a display is there, the running agent's name on the session
// bus, and where the organisation's defaults file lives. main() gets it from makeCliPlatform(),
// which the platform folder the program links defines, before any application object exists.
class CliPlatform {
  public:
    enum class LockResult {
        acquired,       // this process holds the lock now, for as long as this object lives
        heldByAnother,  // another agent runs in this session
        unavailable,    // the lock cannot be had at all; nobody holds it
    };
    virtual ~CliPlatform() = default;

    virtual LockResult acquireInstanceLock() = 0;
    // Whether some process holds the lock now; takes nothing and creates nothing.
    virtual bool agentRunning() = 0;
    virtual QString instanceLockPath() = 0;
    // Whether the interface can start: without a display Qt would abort the process.
    virtual bool displayAvailable() = 0;
    virtual QString systemDefaultsFile() = 0;

    // These two need the QCoreApplication.
    // Asks the running agent to show itself; true when it answered.
    virtual bool activateRunningAgent() = 0;
    // Answers later starts: `activate` runs from the event loop each time one asks. False
    // without a session bus. The bus object belongs to `context`.
    virtual bool serveActivation(QObject* context, std::function<void()> activate) = 0;
};

std::unique_ptr<CliPlatform> makeCliPlatform();

}  // namespace corva
