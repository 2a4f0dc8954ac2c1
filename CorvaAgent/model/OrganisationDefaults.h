#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corva {

// Defaults an organisation sets for every user of a computer in one system-wide JSON file:
//   {"server_url": "https://corvane.example.org", "language": "pt"}
// Both members are optional. The model reads it at start beneath the user's config.json.
struct OrganisationDefaults {
    std::optional<QString> serverURL;
    std::optional<QString> language;  // "pt", "en" or "system"

    // The file's defaults; none when it is absent. A file that is unreadable, too large, not
    // a JSON object or holds a member of the wrong kind gives none and one log line.
    static OrganisationDefaults load(const QString& path);
    // The defaults in `json`; no value (and the reason in `error`) when it is not acceptable.
    static std::optional<OrganisationDefaults> parse(const QByteArray& json, QString* error);

    // Larger files are refused as unreadable.
    static constexpr qint64 kMaxBytes = 64 * 1024;
};

}  // namespace corva
