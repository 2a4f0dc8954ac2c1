#include "shell/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <csignal>

namespace corva {

namespace {

int gPipe[2] = {-1, -1};

// SIGHUP too: a closed terminal or a hang-up sent by anyone is a quit request like the others,
// not a way around the gate.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int signo) {
    const int saved = errno;
    const char byte = char(signo);
    // Async-signal-safe; a full pipe just drops the duplicate request.
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (gPipe[0] >= 0) return;  // one per process
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signo : kSignals) ::sigaction(signo, &sa, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int signo : kSignals) ::sigaction(signo, &sa, nullptr);
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TerminationSignals::drain() {
    char buf[16];
    ssize_t n;
    int last = 0;
    while ((n = ::read(gPipe[0], buf, sizeof buf)) > 0) last = buf[n - 1];
    // Several signals that arrived together make one request.
    if (last) emit requested(last);
}

}  // namespace corva
