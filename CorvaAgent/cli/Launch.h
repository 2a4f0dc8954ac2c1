#pragma once

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <memory>

#include "cli/CliPlatform.h"

namespace corva {

// What happens before the interface exists: the commands that need no display (--help,
// --version, status, today) run and end the process; a start without a display says so; a
// second start hands over to the running agent. Only when none of these applies does the agent
// start, holding the session's instance lock for as long as this object lives.
class Launch {
    Q_DECLARE_TR_FUNCTIONS(corva::Launch)

  public:
    // `defaultsFile`: the organisation's defaults file when not the platform's own (the test
    // build of the program only).
    Launch(int argc, char** argv, std::unique_ptr<CliPlatform> platform,
           const QString& defaultsFile = {});
    ~Launch();
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    // True when the process should end now with exitCode().
    bool done() const { return done_; }
    int exitCode() const { return exitCode_; }
    QString defaultsFile() const { return defaultsFile_; }

    // Once the application object exists: a later start in this session calls `reopen`.
    void serve(QObject* context, std::function<void()> reopen);

  private:
    int runCommand(int argc, char** argv, bool locked);
    void finish(int code);

    std::unique_ptr<CliPlatform> platform_;
    QString defaultsFile_;
    bool done_ = false;
    int exitCode_ = 0;
};

}  // namespace corva
