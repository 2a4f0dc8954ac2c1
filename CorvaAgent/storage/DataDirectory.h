#pragma once

#include <QString>

namespace corva::DataDirectory {

// $XDG_DATA_HOME/CorvaAgent, by default ~/.local/share/CorvaAgent: the folder that holds
// config.json and corva.sqlite.
QString path();
enum class Folder {
    Ours,     // exists, belongs to this user, mode 0700
    Foreign,  // belongs to another user: not to be used
    Missing,  // could not be created (or something else is in the way)
};
// Creates the folder (and missing parents) with access for the owner only, and makes an
// existing folder of this user 0700 (window titles and the API key live there). A folder that
// belongs to another user is refused (Folder::Foreign), with one line on standard error per
// folder and process; the agent then neither reads nor writes anything there. Missing is not
// reported here: the open or write that follows reports the real problem.
Folder ensureExists(const QString& dir);
// Takes every right of group and others from a file of this user in the data folder (0644
// becomes 0600); a missing file is left missing. False when the file exists and could not be
// made private.
bool makePrivate(const QString& file);

}  // namespace corva::DataDirectory
