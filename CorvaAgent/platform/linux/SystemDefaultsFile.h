#pragma once

#include <QString>

namespace corva {

// Where an organisation puts its defaults for every user of a computer (see the README).
// Only a program compiled with CORVA_TEST_HOOKS, the test build of the agent that is never
// installed, reads another path, from CORVA_TEST_SYSTEM_DEFAULTS; the installed agent has no
// such switch.
inline QString systemDefaultsFile() {
#ifdef CORVA_TEST_HOOKS
    const QString test = qEnvironmentVariable("CORVA_TEST_SYSTEM_DEFAULTS");
    if (!test.isEmpty()) return test;
#endif
    return QStringLiteral("/etc/corva-agent/defaults.json");
}

}  // namespace corva
