#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <optional>

namespace corva {

class AppModel;

// `corva-agent status`: what the agent is doing, from the local files only (the instance
// lock, config.json, agent-state.json, the database), whether or not the agent runs.
class StatusCommand {
    Q_DECLARE_TR_FUNCTIONS(corva::StatusCommand)

  public:
    // Exit statuses, most fundamental first: the first that applies is the answer.
    static constexpr int kTracking = 0;
    static constexpr int kNotRunning = 2;
    static constexpr int kNotEnrolled = 3;
    static constexpr int kPaused = 4;
    static constexpr int kNoWindowAccess = 5;
    static constexpr int kUploadsFailing = 6;
    // Numbered after the others, which scripts already know; decided right after kNotRunning.
    static constexpr int kDatabaseFailing = 7;

    struct Report {
        bool running = false;
        bool paused = false;
        bool enrolled = false;
        // Known only while the agent runs.
        std::optional<bool> windowAccess;
        QString windowAccessThrough;
        QString serverURL;
        QString connectedAs;
        qint64 pending = 0;
        std::optional<QDateTime> lastUpload;
        bool lastUploadOK = false;
        std::optional<QDateTime> lastSuccess;
        // Known only while the agent runs.
        bool databaseWritesFailing = false;
        QString databasePath;
        qint64 databaseBytes = 0;
        QString version;
        int exitCode = kNotRunning;
    };

    // `model` has loaded config.json (and the organisation's defaults) of `dataDirectory`;
    // `running`: the session's instance lock is held.
    static Report collect(const AppModel& model, const QString& dataDirectory, bool running);
    static QString text(const Report& r);
    static QByteArray json(const Report& r);
    // The word for an exit status, as --json and the text's last line give it.
    static QString statusKey(int exitCode);
};

}  // namespace corva
