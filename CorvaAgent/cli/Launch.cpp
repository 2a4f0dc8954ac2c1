#include "cli/Launch.h"

#include "cli/CliLanguage.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/StatusCommand.h"
#include "cli/TodayCommand.h"
#include "model/AppModel.h"
#include "platform/linux/AgentBus.h"
#include "platform/linux/DisplayCheck.h"
#include "platform/linux/InstanceLock.h"
#include "storage/DataDirectory.h"

namespace corva {

Launch::Launch(int argc, char** argv, QString defaultsFile)
    : defaultsFile_(std::move(defaultsFile)) {
    const QStringList args = CommandLine::arguments(argc, argv);
    const CommandLine line = CommandLine::parse(args);
    // A platform named on the command line is Qt's to check.
    const bool platformGiven = args.contains(u"-platform") || args.contains(u"--platform");
    if (line.command != CommandLine::Command::Agent ||
        (!platformGiven && !DisplayCheck::available())) {
        finish(runCommand(argc, argv));
        return;
    }
    lock_ = std::make_unique<InstanceLock>();
    switch (lock_->tryAcquire()) {
        case InstanceLock::Result::acquired:
            break;
        case InstanceLock::Result::heldByAnother:
            finish(runCommand(argc, argv));
            break;
        case InstanceLock::Result::unavailable:
            // Better a second agent than none: a lock that cannot be had never stops the start.
            Console::err(QStringLiteral("CorvaAgent: trava de instância indisponível em %1\n")
                             .arg(lock_->path()));
            break;
    }
}

Launch::~Launch() = default;

void Launch::finish(int code) {
    done_ = true;
    exitCode_ = code;
}

int Launch::runCommand(int argc, char** argv) {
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
                StatusCommand::collect(model, data, InstanceLock::defaultPath());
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
    if (!lock_) {
        Console::err(tr("corva-agent: no display to show the agent on (neither DISPLAY nor "
                        "WAYLAND_DISPLAY reaches a display server).") +
                     u'\n');
        return CommandLine::kExitFailure;
    }
    // Someone started the agent while it runs (from the menu, say): they want to see it.
    if (AgentBus::activateRunning())
        Console::err(tr("Corvane is already running; its settings are opening.") + u'\n');
    else
        Console::err(tr("Corvane is already running.") + u'\n');
    return CommandLine::kExitOK;
}

AgentBus* Launch::serve(QObject* parent) {
    auto* bus = new AgentBus(parent);
    if (bus->serve()) return bus;
    delete bus;
    return nullptr;
}

}  // namespace corva
