#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>
#include <utility>

#include "capture/SessionRow.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corva {

// The local session database: every session stays here until the server has it.
// One connection for the agent's life; main thread only.
class Store {
  public:
    struct Unsynced {
        qint64 id = 0;
        double start = 0;
        double end = 0;
        QString bundleID;
        QString appName;
        QString windowTitle;
        QString category;
        QString state;
        double avgCPU = 0;
        double maxCPU = 0;
        double idleAtEnd = 0;
        int samples = 0;
    };

    // Opens (creating if needed) corva.sqlite in DataDirectory::path().
    Store();
    // Opens corva.sqlite in the given folder (tests, tools).
    explicit Store(const QString& directory);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    qint64 openSession(const SessionRow& row);  // new row id, or -1
    // Whether the row now holds these values; false when it could not be written now.
    bool updateSession(qint64 id, const SessionRow& row);
    QList<Unsynced> fetchUnsynced(int limit);
    void markSynced(const QList<qint64>& ids);
    // Marks synced only the rows whose end_ts and samples are still what was read, so a row
    // that changed while its upload was in flight is uploaded again.
    // True when the marks were committed.
    bool markSynced(const QList<Unsynced>& sent);
    int pendingCount();
    // The same number as this connection's own writes left it: counted once, then followed
    // through every insert, reset and marking, so that asking after every tick costs no query.
    // Another connection's writes are not seen here (pendingCount() sees them); a write whose
    // outcome is uncertain makes the next call count again.
    int pendingKnown();
    // Counts the writes that can change pendingCount() (an insert, a row set back to unsynced,
    // a marking); the same value means the count is still what it was.
    quint64 pendingChanges() const { return pendingChanges_; }
    // The next write (and with it every one before) goes to the disk before it returns: at a
    // lock, a pause, at quit. Any write once kSyncInterval has passed since the last durable
    // one is durable anyway, so a power cut loses at most that much. A new session is not a
    // durable point of its own: windows change many times a minute, and a sync at each would
    // cost more than all the ticks between them.
    void requestSync();
    static constexpr std::chrono::seconds kSyncInterval{30};
    // The statement markSynced(ids) runs; empty for no ids.
    static QByteArray markSyncedStatement(const QList<qint64>& ids);
    QString path() const { return path_; }
    // Whether the path still names the open file; when it was deleted or replaced, the store
    // opens what the path names now (ids going on above those handed out), takes the rows
    // not yet uploaded into it under their ids, and says so: true. The ids handed out stay
    // good: a row that is not in the new file is put back by its next update.
    // Writes call it themselves, at most once every kFileCheckInterval.
    bool checkFile();
    static constexpr std::chrono::seconds kFileCheckInterval{60};
    // The last write failed (a full disk, a read-only file, a lock held elsewhere); the next
    // one that works clears it.
    bool writesFailing() const { return writesFailing_; }

  private:
    // `idFloor`: the lowest id the new rows must stay above, whatever the file holds.
    void open(const QString& directory, std::optional<qint64> idFloor = std::nullopt);
    void close();
    void checkFileWhenDue();
    // Writes rows of another file into this one under their ids; how many were written.
    int carryOver(const QList<Unsynced>& rows);
    // Creates the database file 0600 when it is missing and makes it and its companions 0600.
    void makeFilesPrivate();
    // Moves a log, shared-memory or journal file that is not the user's plain file aside.
    void setAsideUnsafeCompanions();
    // Moves a damaged database file and its companions aside; the new name, or empty.
    QString setAside();
    void exec(const char* sql);

    void noteWrite(bool ok);
    // A row began to wait: inserted, or set back to unsynced.
    void oneMoreWaiting();
    bool syncDue() const;
    // sqlite3_step of a write, made durable when a durable point is due.
    int step(sqlite3_stmt* stmt);
    // After a write, with what syncDue() said before it: at a durable point the log is synced
    // once written (a point that could not be made stays due).
    void endDurable(bool durable, bool written);
    bool syncLog();
    // SELECT COUNT of the waiting rows; none when it cannot be run now.
    std::optional<int> countWaiting();
    // The statement for sql kept for the connection's life (compiled once, not every tick),
    // or null when it cannot be compiled now; a later call tries again.
    sqlite3_stmt* cached(sqlite3_stmt*& slot, const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* updateWaiting_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* reset_ = nullptr;
    sqlite3_stmt* reinsert_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* fetch_ = nullptr;
    sqlite3_stmt* mark_ = nullptr;
    quint64 pendingChanges_ = 0;
    std::optional<int> pendingKnown_;  // none: count at the next pendingKnown()
    bool syncRequested_ = false;
    std::chrono::steady_clock::time_point lastSync_{};
    bool writesFailing_ = false;
    QString directory_;
    QString path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // The log and shared-memory files of the open database, as they were after the open.
    std::optional<std::pair<dev_t, ino_t>> log_, shm_;
    std::chrono::steady_clock::time_point lastFileCheck_{};
};

}  // namespace corva
