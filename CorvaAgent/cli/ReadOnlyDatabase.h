#pragma once

#include <QString>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_stmt;

namespace corva {

// The session database opened read-only beside the running agent: in WAL mode a reader
// never blocks the writer, and this connection creates, changes and checkpoints nothing.
class ReadOnlyDatabase {
  public:
    explicit ReadOnlyDatabase(const QString& file);
    ~ReadOnlyDatabase();
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    // False when the file is absent or is no readable session database.
    bool ok() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }
    // The first column of the first row; `fallback` when there is none.
    qint64 integer(const char* sql, qint64 fallback = 0) const;

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace corva
