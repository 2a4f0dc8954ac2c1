#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace corva {

// What the program was asked to do. The first argument decides: a command word or one of our
// options; without either, the agent starts, and then only Qt's own options (such as
// -platform xcb or -style fusion) may follow, which go to the agent unchanged. Anything else is
// a wrong command line.
struct CommandLine {
    Q_DECLARE_TR_FUNCTIONS(corva::CommandLine)

  public:
    enum class Command { Agent, Help, Version, Status, Today, Invalid };

    Command command = Command::Agent;
    bool json = false;          // status --json
    std::optional<QDate> date;  // today --date YYYY-MM-DD
    QString error;              // Invalid: what is wrong, in the language in force

    // `args` without the program name.
    static CommandLine parse(const QStringList& args);
    static QStringList arguments(int argc, char** argv);

    // The --help text in the language in force.
    static QString helpText();

    // Exit statuses; those of status are documented in --help and in the manual page.
    static constexpr int kExitOK = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitUsage = 64;
};

}  // namespace corva
