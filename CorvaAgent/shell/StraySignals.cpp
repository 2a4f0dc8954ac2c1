#include "shell/StraySignals.h"

#include <csignal>
#include <initializer_list>

namespace corva::StraySignals {

namespace {

extern "C" void ignoreSignal(int) {}

// What a fault signal did before: a sanitizer's report, or the default.
struct sigaction gBefore[NSIG];

// Raised by the kernel for a fault in this process, a real one is fatal: what was there before
// comes back and the faulting instruction, run again on return, meets it. Sent by another
// process (si_code SI_USER, SI_QUEUE, SI_TKILL: zero or below), it is ignored. abort() raises
// SIGABRT itself and, when that returns, restores the default and raises again.
extern "C" void ignoreUnlessFault(int signo, siginfo_t* info, void*) {
    if (info && info->si_code <= 0) return;
    ::sigaction(signo, &gBefore[signo], nullptr);
}

void take(int signo, bool fault) {
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) != 0) return;
    // A handler of someone else's, or a signal ignored on purpose, is left alone; a fault
    // handler (a sanitizer's) is kept for real faults.
    const bool isDefault = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
    if (!isDefault && !fault) return;
    if (!isDefault && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (fault) {
        gBefore[signo] = old;
        sa.sa_sigaction = ignoreUnlessFault;
        sa.sa_flags |= SA_SIGINFO;
    } else {
        sa.sa_handler = ignoreSignal;
    }
    ::sigaction(signo, &sa, nullptr);
}

}  // namespace

void install() {
    // Every signal whose default action is to terminate or dump core (signal(7)), less SIGKILL,
    // which cannot be caught, and SIGTERM, SIGINT and SIGHUP, which ask the quit gate.
    for (int signo : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,
                      SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ})
        take(signo, false);
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) take(signo, true);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) take(signo, false);
}

}  // namespace corva::StraySignals
