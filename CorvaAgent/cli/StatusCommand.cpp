#include "cli/StatusCommand.h"

#include <sys/statvfs.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <utility>

#include "cli/AgentState.h"
#include "cli/ReadOnlyDatabase.h"
#include "corva/BuildConfig.h"
#include "model/AppModel.h"

namespace corva {

namespace {

int decide(const StatusCommand::Report& r) {
    if (!r.running) return StatusCommand::kNotRunning;
    // Nothing is recorded at all: worse than any of the states below.
    if (r.databaseWritesFailing) return StatusCommand::kDatabaseFailing;
    if (!r.enrolled) return StatusCommand::kNotEnrolled;
    if (r.paused) return StatusCommand::kPaused;
    if (!r.windowAccess.value_or(false)) return StatusCommand::kNoWindowAccess;
    if (r.lastUpload && !r.lastUploadOK) return StatusCommand::kUploadsFailing;
    return StatusCommand::kTracking;
}

QString localTime(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonValue isoTime(const std::optional<QDateTime>& t) {
    if (!t) return QJsonValue::Null;
    return t->toUTC().toString(Qt::ISODate);
}

QString bytes(qint64 n) {
    if (n < 1024) return QStringLiteral("%1 B").arg(n);
    if (n < 1024 * 1024) return QStringLiteral("%1 KiB").arg(double(n) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(double(n) / (1024.0 * 1024.0), 0, 'f', 1);
}

// The address without a user name or password written into it (as QUrl::RemoveUserInfo would
// leave it, also when the rest is no valid address): what is shown must not give them away.
QString withoutUserInfo(const QString& address) {
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = address.size();
    for (const QChar c : {u'/', u'?', u'#'}) {
        const qsizetype i = address.indexOf(c, from);
        if (i >= 0 && i < end) end = i;
    }
    if (end <= from) return address;
    const qsizetype at = address.lastIndexOf(u'@', end - 1);
    if (at < from) return address;
    return address.left(from) + address.mid(at + 1);
}

}  // namespace

StatusCommand::Report StatusCommand::collect(const AppModel& model, const QString& dataDirectory,
                                             bool running) {
    Report r;
    r.running = running;
    r.paused = model.paused();
    r.enrolled = model.configured();
    // The address the agent would sign in to, as its settings show it, less any credentials.
    r.serverURL =
        withoutUserInfo(model.serverURL().isEmpty() ? QString::fromUtf8(build::kDefaultServerURL)
                                                    : model.serverURL());
    r.version = AppModel::versaoCompleta();
    if (const std::optional<AgentState> s = AgentState::read(AgentState::fileIn(dataDirectory))) {
        if (r.running) {
            r.windowAccess = s->windowAccess;
            r.windowAccessThrough = s->windowAccessThrough;
            r.databaseWritesFailing = s->databaseWritesFailing;
        }
        // The label is the server's answer for this enrollment; after a disconnect it is stale.
        if (r.enrolled) r.connectedAs = s->connectedAs;
        r.lastUpload = s->lastUpload;
        r.lastUploadOK = s->lastUploadOK;
        r.lastSuccess = s->lastSuccess;
    }
    // On a full disk the agent cannot write its state file either: no space left is failing
    // writes whatever the file still says.
    struct statvfs fs {};
    if (r.running && ::statvfs(QFile::encodeName(dataDirectory).constData(), &fs) == 0 &&
        fs.f_bavail == 0)
        r.databaseWritesFailing = true;
    r.databasePath = dataDirectory + QStringLiteral("/corva.sqlite");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QFileInfo f(r.databasePath + QLatin1String(suffix));
        if (f.isFile()) r.databaseBytes += f.size();
    }
    const ReadOnlyDatabase db(r.databasePath);
    r.pending = db.integer("SELECT count(*) FROM sessions WHERE synced=0;");
    r.exitCode = decide(r);
    return r;
}

QString StatusCommand::statusKey(int exitCode) {
    switch (exitCode) {
        case kTracking:
            return QStringLiteral("ok");
        case kNotRunning:
            return QStringLiteral("not_running");
        case kNotEnrolled:
            return QStringLiteral("not_enrolled");
        case kPaused:
            return QStringLiteral("paused");
        case kNoWindowAccess:
            return QStringLiteral("no_window_access");
        case kUploadsFailing:
            return QStringLiteral("uploads_failing");
        case kDatabaseFailing:
            return QStringLiteral("database_failing");
        default:
            return QStringLiteral("unknown");
    }
}

QString StatusCommand::text(const Report& r) {
    QList<std::pair<QString, QString>> rows;
    rows.append({tr("Agent"), r.running ? tr("running") : tr("not running")});
    rows.append({tr("Tracking"), r.paused ? tr("paused") : tr("on")});
    QString access;
    if (!r.windowAccess)
        access = tr("unknown (the agent is not running)");
    else if (*r.windowAccess)
        access = r.windowAccessThrough.isEmpty() ? tr("yes")
                                                 : tr("yes, through %1").arg(r.windowAccessThrough);
    else
        access = tr("no");
    rows.append({tr("Window access"), access});
    rows.append({tr("Server"), r.serverURL});
    QString enrolled = tr("not enrolled");
    if (r.enrolled)
        enrolled = r.connectedAs.isEmpty() ? tr("enrolled (name not known yet)") : r.connectedAs;
    rows.append({tr("Enrolled as"), enrolled});
    rows.append({tr("Pending sessions"), QString::number(r.pending)});
    QString upload = tr("none yet");
    if (r.lastUpload) {
        upload = r.lastUploadOK ? tr("%1, succeeded").arg(localTime(*r.lastUpload))
                                : tr("%1, failed").arg(localTime(*r.lastUpload));
        if (!r.lastUploadOK && r.lastSuccess)
            upload += tr(" (last success %1)").arg(localTime(*r.lastSuccess));
    }
    rows.append({tr("Last upload"), upload});
    QString database = QStringLiteral("%1 (%2)").arg(bytes(r.databaseBytes), r.databasePath);
    if (r.databaseWritesFailing) database += tr(", writes failing");
    rows.append({tr("Database"), database});
    rows.append({tr("Version"), r.version});

    QString verdict;
    switch (r.exitCode) {
        case kTracking:
            verdict = tr("tracking and uploading normally");
            break;
        case kNotRunning:
            verdict = tr("the agent is not running");
            break;
        case kNotEnrolled:
            verdict = tr("this computer is not enrolled");
            break;
        case kPaused:
            verdict = tr("tracking is paused");
            break;
        case kNoWindowAccess:
            verdict = tr("no access to windows");
            break;
        case kDatabaseFailing:
            verdict = tr("sessions cannot be written to the database");
            break;
        default:
            verdict = tr("uploads are failing");
    }
    rows.append({tr("Status"), tr("%1 (exit status %2)").arg(verdict).arg(r.exitCode)});

    qsizetype width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    QString out;
    for (const auto& [key, value] : rows)
        out += (key + QLatin1Char(':')).leftJustified(width + 2) + value + QLatin1Char('\n');
    return out;
}

QByteArray StatusCommand::json(const Report& r) {
    QJsonObject o{{"running", r.running},
                  {"paused", r.paused},
                  {"enrolled", r.enrolled},
                  {"window_access", r.windowAccess ? QJsonValue(*r.windowAccess) : QJsonValue()},
                  {"window_access_through", r.windowAccessThrough},
                  {"server_url", r.serverURL},
                  {"connected_as", r.connectedAs},
                  {"pending", r.pending},
                  {"last_upload", isoTime(r.lastUpload)},
                  {"last_upload_ok", r.lastUpload ? QJsonValue(r.lastUploadOK) : QJsonValue()},
                  {"last_success", isoTime(r.lastSuccess)},
                  {"database", r.databasePath},
                  {"database_bytes", r.databaseBytes},
                  {"database_writes_failing", r.databaseWritesFailing},
                  {"version", r.version},
                  {"status", statusKey(r.exitCode)},
                  {"exit_code", r.exitCode}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

}  // namespace corva
