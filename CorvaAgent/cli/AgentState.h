#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace corva {

// What the running agent knows and `corva-agent status` shows, kept in agent-state.json in
// the data folder: informational, so written without syncing, owner-only.
// Holds no secret (no key, token or verifier).
struct AgentState {
    bool windowAccess = false;
    QString windowAccessThrough;          // "X11", or the Wayland backend; empty without access
    QString connectedAs;                  // the "connected as" label of the last identity answer
    std::optional<QDateTime> lastUpload;  // when the last upload attempt ended
    bool lastUploadOK = false;
    std::optional<QDateTime> lastSuccess;  // when an upload last succeeded
    bool databaseWritesFailing = false;    // the last write to the database failed

    static QString fileIn(const QString& dataDirectory);

    QByteArray toJson() const;
    // No value when the file is absent, too large or not this format.
    static std::optional<AgentState> read(const QString& file);
    // Rewritten in place when the file is the agent's own (a plain 0600 file of this user with
    // one name); otherwise a temporary file beside it (0600), renamed over it. False when it
    // could not.
    bool write(const QString& file) const;

    bool operator==(const AgentState&) const = default;
};

}  // namespace corva
