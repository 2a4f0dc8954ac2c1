#pragma once

#include <QCoreApplication>
#include <QString>
#include <memory>

namespace corva {

class AgentBus;
class InstanceLock;

// What happens before the interface exists: the commands that need no display (--help,
// --version, status, today) run and end the process; a start without a display says so; a
// second start hands over to the running agent. Only when none of these applies does the agent
// start, holding the session's instance lock for as long as this object lives.
class Launch {
    Q_DECLARE_TR_FUNCTIONS(corva::Launch)

  public:
    // `defaultsFile`: the organisation's defaults (see SystemDefaultsFile.h).
    Launch(int argc, char** argv, QString defaultsFile);
    ~Launch();
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    // True when the process should end now with exitCode().
    bool done() const { return done_; }
    int exitCode() const { return exitCode_; }
    QString defaultsFile() const { return defaultsFile_; }

    // Once the application object exists: answers later starts on the session bus. The bus
    // object is owned by `parent`; null when the bus is not there.
    AgentBus* serve(QObject* parent);

  private:
    int runCommand(int argc, char** argv);
    void finish(int code);

    QString defaultsFile_;
    std::unique_ptr<InstanceLock> lock_;
    bool done_ = false;
    int exitCode_ = 0;
};

}  // namespace corva
