#pragma once

namespace corva::StraySignals {

// Keeps every signal whose default action ends the process from ending the agent, except
// SIGKILL and those TerminationSignals routes through the quit gate (SIGTERM, SIGINT,
// SIGHUP): SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, the real-time signals and the rest get
// a handler that does nothing. A handler rather than SIG_IGN because a handler is reset for
// programs the agent starts (a browser must not inherit ignored signals). Fault signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are only ignored when another
// process sent them: a real fault still ends the agent as it would have. A signal that already
// has a handler (a sanitizer's, a library's) or is ignored is left as it is.
void install();

}  // namespace corva::StraySignals
