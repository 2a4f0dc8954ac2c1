#include "cli/TodayCommand.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "cli/ReadOnlyDatabase.h"

namespace corva {

namespace {

// No session is longer than this (the sampler closes them at 600 s); the margin lets the
// start-time index find those that began the evening before.
constexpr double kLongestSessionSeconds = 3600;

const char* const kDay =
    "SELECT start_ts,end_ts,bundle_id,app_name,window_title,state,synced FROM sessions\n"
    "WHERE start_ts >= ?1 AND start_ts < ?2 AND end_ts > ?3;";

const char* const kStates[] = {"working", "rendering", "communication",
                               "offtask", "idle",      "locked"};

QString column(sqlite3_stmt* stmt, int col) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt, col)) : QString();
}

double epoch(const QDate& date) {
    return double(date.startOfDay().toMSecsSinceEpoch()) / 1000.0;
}

// Titles come from other programs: control characters (a terminal's escape sequences, line
// breaks) are shown as U+FFFD rather than acted on.
QString printable(const QString& in) {
    QString out = in;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029) c = QChar(0xfffd);
    }
    return out;
}

QString clock(double t) {
    return QDateTime::fromMSecsSinceEpoch(qint64(t * 1000.0)).toString(QStringLiteral("HH:mm"));
}

}  // namespace

QString TodayCommand::duration(double seconds) {
    const qint64 s = std::llround(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString TodayCommand::sessions(int n) {
    return n == 1 ? tr("1 session") : tr("%1 sessions").arg(n);
}

QString TodayCommand::stateName(const QString& state) {
    if (state == u"working") return tr("working");
    if (state == u"rendering") return tr("rendering");
    if (state == u"communication") return tr("communication");
    if (state == u"offtask") return tr("off task");
    if (state == u"idle") return tr("idle");
    if (state == u"locked") return tr("locked");
    return state;
}

TodayCommand::Report TodayCommand::collect(const QString& databaseFile, const QDate& date) {
    Report r;
    r.date = date;
    for (const char* s : kStates) r.states.append({QString::fromLatin1(s), {}, 0, 0, 0});
    const ReadOnlyDatabase db(databaseFile);
    if (!db.ok()) return r;
    r.database = true;

    // Midnight to midnight in local time, so a day of a clock change is 23 or 25 hours long.
    const double from = epoch(date);
    const double to = epoch(date.addDays(1));
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), kDay, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return r;
    }
    sqlite3_bind_double(stmt, 1, from - kLongestSessionSeconds);
    sqlite3_bind_double(stmt, 2, to);
    sqlite3_bind_double(stmt, 3, from);
    QHash<QString, qsizetype> appIndex;
    QList<Session> all;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Session s;
        s.start = sqlite3_column_double(stmt, 0);
        s.end = sqlite3_column_double(stmt, 1);
        const QString bundle = column(stmt, 2);
        s.appName = printable(column(stmt, 3));
        s.title = printable(column(stmt, 4));
        s.state = column(stmt, 5);
        s.uploaded = sqlite3_column_int(stmt, 6) != 0;
        // A single-sample session starts and ends at the same moment: it still counts as one.
        if (s.start >= to) continue;
        s.seconds = std::max(0.0, std::min(s.end, to) - std::max(s.start, from));

        r.seconds += s.seconds;
        r.sessions += 1;
        if (!s.uploaded) {
            r.notUploaded += 1;
            r.notUploadedSeconds += s.seconds;
        }
        for (Total& t : r.states) {
            if (t.key != s.state) continue;
            t.seconds += s.seconds;
            t.sessions += 1;
            t.notUploaded += s.uploaded ? 0 : 1;
        }
        auto it = appIndex.find(bundle);
        if (it == appIndex.end()) {
            it = appIndex.insert(bundle, r.applications.size());
            r.applications.append({bundle, s.appName, 0, 0, 0});
        }
        Total& app = r.applications[*it];
        app.seconds += s.seconds;
        app.sessions += 1;
        app.notUploaded += s.uploaded ? 0 : 1;
        all.append(std::move(s));
    }
    sqlite3_finalize(stmt);

    std::stable_sort(r.applications.begin(), r.applications.end(),
                     [](const Total& a, const Total& b) { return a.seconds > b.seconds; });
    const qsizetype n = std::min<qsizetype>(kLongest, all.size());
    std::partial_sort(
        all.begin(), all.begin() + n, all.end(), [](const Session& a, const Session& b) {
            return a.seconds > b.seconds || (a.seconds == b.seconds && a.start < b.start);
        });
    r.longest = all.mid(0, n);
    return r;
}

QString TodayCommand::text(const Report& r) {
    QString out =
        tr("Recorded on this computer on %1").arg(r.date.toString(Qt::ISODate)) + QLatin1Char('\n');
    if (!r.database) return out + tr("Nothing recorded: there is no database yet.") + u'\n';
    if (r.sessions == 0) return out + tr("Nothing recorded on this day.") + u'\n';
    out += tr("Total %1 in %2").arg(duration(r.seconds), sessions(r.sessions)) + u'\n';
    if (r.notUploaded == 0)
        out += tr("Everything has been uploaded.") + u'\n';
    else
        out += tr("Not uploaded yet: %1, %2")
                   .arg(sessions(r.notUploaded), duration(r.notUploadedSeconds)) +
               u'\n';

    out += u'\n' + tr("By state") + u'\n';
    qsizetype width = 0;
    for (const Total& t : r.states) width = std::max(width, stateName(t.key).size());
    for (const Total& t : r.states)
        out += QStringLiteral("  ") + stateName(t.key).leftJustified(width + 2) +
               duration(t.seconds).rightJustified(9) + u'\n';

    out += u'\n' + tr("By application") + u'\n';
    width = 0;
    for (const Total& t : r.applications) width = std::max(width, t.name.size());
    width = std::min<qsizetype>(width, 40);
    for (const Total& t : r.applications) {
        QString line = QStringLiteral("  ") + t.name.left(40).leftJustified(width + 2) +
                       duration(t.seconds).rightJustified(9) + QStringLiteral("  ") +
                       sessions(t.sessions);
        if (t.notUploaded > 0)
            line += QStringLiteral(", ") + tr("%1 not uploaded").arg(t.notUploaded);
        out += line + u'\n';
    }

    out += u'\n' + tr("Longest sessions") + u'\n';
    for (const Session& s : r.longest) {
        QString line = QStringLiteral("  %1–%2 %3  %4  %5")
                           .arg(clock(s.start), clock(s.end), duration(s.seconds).rightJustified(8),
                                stateName(s.state), s.appName);
        line += QStringLiteral(" — ") + (s.title.isEmpty() ? tr("(no title)") : s.title);
        if (!s.uploaded) line += QStringLiteral("  [") + tr("not uploaded") + u']';
        out += line + u'\n';
    }
    return out;
}

}  // namespace corva
