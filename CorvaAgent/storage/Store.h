#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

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
    void updateSession(qint64 id, const SessionRow& row);
    QList<Unsynced> fetchUnsynced(int limit);
    void markSynced(const QList<qint64>& ids);
    // Marks synced only the rows whose end_ts and samples are still what was read, so a row
    // that changed while its upload was in flight is uploaded again.
    void markSynced(const QList<Unsynced>& sent);
    int pendingCount();
    // The statement markSynced(ids) runs; empty for no ids.
    static QByteArray markSyncedStatement(const QList<qint64>& ids);
    QString path() const { return path_; }

  private:
    void open(const QString& directory);
    // Creates the database file 0600 when it is missing and makes it and its companions 0600.
    void makeFilesPrivate();
    // Moves a damaged database file and its companions aside; the new name, or empty.
    QString setAside();
    void exec(const char* sql);

    void noteWrite(bool ok);
    // The statement for sql kept for the connection's life (compiled once, not every tick),
    // or null when it cannot be compiled now; a later call tries again.
    sqlite3_stmt* cached(sqlite3_stmt*& slot, const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    bool writesFailing_ = false;
    QString path_;
};

}  // namespace corva
