#include "cli/CommandLine.h"

namespace corva {

namespace {

// The options of Qt's own that make sense for a tray program: which platform plugin, display,
// style and session it runs with. Qt reads them with one dash or two.
constexpr const char* kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "display", "name",
    "style",    "stylesheet",         "session",
};
constexpr const char* kQtFlags[] = {"reverse", "sync", "nograb", "dograb"};
// QApplication reads these as -style=NAME too.
constexpr const char* kQtOptionsWithEquals[] = {"style", "stylesheet"};

// An option's name without its dashes.
QString optionName(const QString& arg) {
    return arg.mid(arg.startsWith(u"--") ? 2 : 1);
}

bool isOneOf(const QString& name, const auto& names) {
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

}  // namespace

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
            if (rest[i] == u"--date") {
                if (i + 1 >= rest.size()) return invalid(tr("today: --date needs a value"));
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
    } else {
        // The agent, with Qt's own options and nothing else: a mistyped option of ours must
        // not start an agent (or open the running one's settings).
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString& a = args[i];
            if (!a.startsWith(u'-')) return invalid(tr("unknown command %1").arg(a));
            const QString name = optionName(a);
            const qsizetype eq = name.indexOf(u'=');
            if (eq > 0 && isOneOf(name.left(eq), kQtOptionsWithEquals)) continue;
            if (isOneOf(name, kQtFlags)) continue;
            if (isOneOf(name, kQtOptionsWithValue)) {
                if (i + 1 >= args.size()) return invalid(tr("option %1 needs a value").arg(a));
                ++i;
                continue;
            }
            return invalid(tr("unknown option %1").arg(a));
        }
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
