// Asks the administrator gate once for the action named in argv[1] ("pause", "quit" or
// "settings") and prints the answer: "granted" or "refused".
// Waits for a line on stdin first, so that a test can register an authentication agent for
// this process before the question is asked.
#include <unistd.h>
#include <QCoreApplication>
#include <cstdio>

#include "platform/linux/AdminAuth.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("ready %d\n", int(::getpid()));
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    const QByteArray name = argc > 1 ? QByteArray(argv[1]) : QByteArray("settings");
    const corva::AdminAction action = name == "pause"  ? corva::AdminAction::pause
                                      : name == "quit" ? corva::AdminAction::quit
                                                       : corva::AdminAction::settings;
    std::printf("%s\n", corva::AdminAuth::authenticate(action) ? "granted" : "refused");
    std::fflush(stdout);
    return 0;
}
