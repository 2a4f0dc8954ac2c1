// Asks the administrator gate once and prints the answer: "granted" or "refused".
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
    const QString prompt = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("test");
    std::printf("%s\n", corva::AdminAuth::authenticate(prompt) ? "granted" : "refused");
    std::fflush(stdout);
    return 0;
}
