#pragma once

#include <QString>

namespace corva::DataDirectory {

// $XDG_DATA_HOME/CorvaAgent, by default ~/.local/share/CorvaAgent: the folder that holds
// config.json and corva.sqlite.
QString path();
// Creates the folder (and missing parents) with access for the owner only; failures are ignored
// because the open or write that follows reports the real problem.
void ensureExists(const QString& dir);

}  // namespace corva::DataDirectory
