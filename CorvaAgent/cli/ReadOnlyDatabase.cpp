#include "cli/ReadOnlyDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace corva {

namespace {
// Long enough to ride out the agent's own brief exclusive moments (WAL recovery), short
// enough that a command never hangs.
constexpr int kBusyTimeoutMs = 1000;
}  // namespace

ReadOnlyDatabase::ReadOnlyDatabase(const QString& file) {
    if (!QFileInfo(file).isFile()) return;
    // mode=ro: never created, never written; the shared-memory index of the WAL is still used,
    // so the rows the agent has just written are seen.
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded() + "?mode=ro";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* probe = nullptr;
    const bool readable =
        sqlite3_prepare_v2(db, "SELECT 1 FROM sessions LIMIT 1;", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!readable) {
        sqlite3_close(db);
        return;
    }
    db_ = db;
}

ReadOnlyDatabase::~ReadOnlyDatabase() {
    sqlite3_close(db_);
}

qint64 ReadOnlyDatabase::integer(const char* sql, qint64 fallback) const {
    if (!db_) return fallback;
    sqlite3_stmt* stmt = nullptr;
    qint64 value = fallback;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

}  // namespace corva
