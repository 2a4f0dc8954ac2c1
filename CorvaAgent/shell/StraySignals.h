#pragma once

namespace corva::StraySignals {

// Keeps every signal whose default action ends the process from ending the agent, except
// SIGKILL and those TerminationSignals routes through the quit gate (SIGTERM, SIGINT,
// SIGHUP): SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, the real-time signals and the rest get
// a handler that does nothing. A handler rather than SIG_IGN because a handler is reset for
// programs the agent starts (a browser must not inherit ignored signals). Fault signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are only ignored when another
// process sent them: a real fault still goes to what handled it before (the default, or a
// sanitizer's report). Other signals that already have a handler or are ignored are left as
// they are.
void install();

}  // namespace corva::StraySignals
