#include "cli/Launch.h"

#include <QElapsedTimer>
#include <QThread>

#include "cli/CliLanguage.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/StatusCommand.h"
#include "cli/TodayCommand.h"
#include "model/AppModel.h"
#include "storage/DataDirectory.h"

namespace corva {

namespace {
// How long a second start looks for the running agent on the session bus, and how often.
constexpr int kBusWaitMs = 3000;
constexpr int kBusRetryMs = 200;
}  // namespace

Launch::Launch(int argc, char** argv, std::unique_ptr<CliPlatform> platform,
               const QString& defaultsFile)
    : platform_(std::move(platform)),
      defaultsFile_(defaultsFile.isEmpty() ? platform_->systemDefaultsFile() : defaultsFile) {
    const QStringList args = CommandLine::arguments(argc, argv);
    const CommandLine line = CommandLine::parse(args);
    // A platform named on the command line is Qt's to check.
    const bool platformGiven = args.contains(u"-platform") || args.contains(u"--platform");
    if (line.command != CommandLine::Command::Agent ||
        (!platformGiven && !platform_->displayAvailable())) {
        finish(runCommand(argc, argv, false));
        return;
    }
    switch (platform_->acquireInstanceLock()) {
        case CliPlatform::LockResult::acquired:
            break;
        case CliPlatform::LockResult::heldByAnother:
            finish(runCommand(argc, argv, true));
            break;
        case CliPlatform::LockResult::unavailable:
            // Better a second agent than none: a lock that cannot be had never stops the start.
            Console::err(QStringLiteral("CorvaAgent: trava de instância indisponível em %1\n")
                             .arg(platform_->instanceLockPath()));
            break;
    }
}

Launch::~Launch() = default;

void Launch::finish(int code) {
    done_ = true;
    exitCode_ = code;
}

int Launch::runCommand(int argc, char** argv, bool locked) {
    // No display is needed from here on: a core application for translations and the bus.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("CorvaAgent"));
    const QString data = DataDirectory::path();
    AppModel model(data);
    model.setSystemDefaultsFile(defaultsFile_);
    model.load();
    CliLanguage::apply(model);

    const CommandLine line = CommandLine::parse(CommandLine::arguments(argc, argv));
    switch (line.command) {
        case CommandLine::Command::Help:
            Console::out(CommandLine::helpText());
            return CommandLine::kExitOK;
        case CommandLine::Command::Version:
            Console::out(QStringLiteral("corva-agent %1\n").arg(AppModel::versaoCompleta()));
            return CommandLine::kExitOK;
        case CommandLine::Command::Invalid:
            Console::err(QStringLiteral("corva-agent: ") + line.error + u'\n' +
                         tr("Try corva-agent --help.") + u'\n');
            return CommandLine::kExitUsage;
        case CommandLine::Command::Status: {
            const StatusCommand::Report r =
                StatusCommand::collect(model, data, platform_->agentRunning());
            Console::out(line.json ? QString::fromUtf8(StatusCommand::json(r))
                                   : StatusCommand::text(r));
            return r.exitCode;
        }
        case CommandLine::Command::Today:
            Console::out(TodayCommand::text(TodayCommand::collect(
                data + QStringLiteral("/corva.sqlite"), line.date.value_or(QDate::currentDate()))));
            return CommandLine::kExitOK;
        case CommandLine::Command::Agent:
            break;
    }
    if (!locked) {
        Console::err(tr("corva-agent: no display to show the agent on (neither DISPLAY nor "
                        "WAYLAND_DISPLAY reaches a display server).") +
                     u'\n');
        return CommandLine::kExitFailure;
    }
    // Someone started the agent while it runs (from the menu, say): they want to see it. One
    // that has only just taken its lock answers on the bus a moment later.
    bool activated = platform_->activateRunningAgent();
    QElapsedTimer waited;
    waited.start();
    while (!activated && waited.elapsed() < kBusWaitMs) {
        QThread::msleep(kBusRetryMs);
        activated = platform_->activateRunningAgent();
    }
    if (activated) {
        Console::err(tr("Corvane is already running; its settings are opening.") + u'\n');
        return CommandLine::kExitOK;
    }
    // The agent on this data folder is not on this session's bus: it runs in another session
    // of the same user (or is just starting and not on the bus yet).
    Console::err(tr("Corvane is already running for this user in another session; its "
                    "settings cannot be opened from here.") +
                 u'\n');
    return CommandLine::kExitFailure;
}

void Launch::serve(QObject* context, std::function<void()> reopen) {
    platform_->serveActivation(context, std::move(reopen));
}

}  // namespace corva
