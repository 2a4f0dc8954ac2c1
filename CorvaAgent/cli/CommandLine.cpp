#include "cli/CommandLine.h"

namespace corva {

QStringList CommandLine::arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

CommandLine CommandLine::parse(const QStringList& args) {
    CommandLine c;
    if (args.isEmpty()) return c;
    const QString& first = args.first();
    const QStringList rest = args.mid(1);
    auto invalid = [&c](const QString& why) {
        c.command = Command::Invalid;
        c.error = why;
        return c;
    };
    if (first == u"--help" || first == u"-h" || first == u"help") {
        c.command = Command::Help;
    } else if (first == u"--version" || first == u"-v" || first == u"version") {
        c.command = Command::Version;
    } else if (first == u"status") {
        c.command = Command::Status;
        for (const QString& a : rest) {
            if (a != u"--json") return invalid(tr("status: unknown option %1").arg(a));
            c.json = true;
        }
    } else if (first == u"today") {
        c.command = Command::Today;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            QString value;
            if (rest[i] == u"--date" && i + 1 < rest.size()) {
                value = rest[++i];
            } else if (rest[i].startsWith(u"--date=")) {
                value = rest[i].mid(7);
            } else {
                return invalid(tr("today: unknown option %1").arg(rest[i]));
            }
            const QDate d = QDate::fromString(value, Qt::ISODate);
            if (!d.isValid() || value.size() != 10)
                return invalid(tr("today: %1 is not a date of the form YYYY-MM-DD").arg(value));
            c.date = d;
        }
    } else if (!first.startsWith(u'-')) {
        return invalid(tr("unknown command %1").arg(first));
    }
    return c;
}

QString CommandLine::helpText() {
    return tr(
        "Usage: corva-agent [COMMAND]\n"
        "\n"
        "Without a command, starts the Corvane agent in the desktop's tray. One agent\n"
        "runs per user session: a second start opens the running agent's settings\n"
        "and exits.\n"
        "\n"
        "Commands:\n"
        "  status [--json]            what the agent is doing: running or not, paused,\n"
        "                             window access, server, enrolled as, pending\n"
        "                             sessions, last upload\n"
        "  today [--date YYYY-MM-DD]  what was recorded on this computer today (or on\n"
        "                             that day), per state and per application\n"
        "  --help                     this text\n"
        "  --version                  the program's version\n"
        "\n"
        "Exit status of status: 0 tracking and uploading normally, 2 the agent is not\n"
        "running, 3 not enrolled, 4 paused, 5 no window access, 6 uploads failing.\n"
        "Any command: 1 it failed, 64 a wrong command line.\n"
        "\n"
        "Neither command changes anything or prints the API key, a token or the\n"
        "passcode. See corva-agent(1).\n");
}

}  // namespace corva
