#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <thread>

#include "LogSyncCounter.h"
#include "StderrCapture.h"
#include "WriteLockHolder.h"
#include "storage/DataDirectory.h"
#include "storage/Store.h"

using namespace corva;

namespace {

// A second, independent connection to the same file, as another process would have.
class Peer {
  public:
    explicit Peer(const QString& file) {
        sqlite3_open(QFile::encodeName(file).constData(), &db_);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Peer() { sqlite3_close(db_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QVariant value(const QByteArray& sql) {
        sqlite3_stmt* st = nullptr;
        QVariant v;
        if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            switch (sqlite3_column_type(st, 0)) {
                case SQLITE_INTEGER:
                    v = qint64(sqlite3_column_int64(st, 0));
                    break;
                case SQLITE_FLOAT:
                    v = sqlite3_column_double(st, 0);
                    break;
                case SQLITE_TEXT:
                    v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                          sqlite3_column_bytes(st, 0));
                    break;
                default:
                    break;
            }
        }
        sqlite3_finalize(st);
        return v;
    }
    sqlite3* db() { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

SessionRow makeRow(double start, const QString& title = QStringLiteral("t"), qint64 samples = 1,
                   double sumCPU = 0) {
    SessionRow r;
    r.startTS = start;
    r.endTS = start;
    r.bundleID = QStringLiteral("com.adobe.photoshop");
    r.appName = QStringLiteral("Photoshop");
    r.windowTitle = title;
    r.category = AppCategory::work;
    r.state = ActivityState::working;
    r.sumCPU = sumCPU;
    r.maxCPU = sumCPU;
    r.samples = samples;
    r.idleAtEnd = 1.5;
    return r;
}

using corva::test::StderrCapture;

using corva::test::LogSyncCounter;

QStringList damagedFiles(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("corva.sqlite.damaged-*")}, QDir::Files, QDir::Name);
}

}  // namespace

class TestStore : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        tmp_.reset(new QTemporaryDir);
        QVERIFY(tmp_->isValid());
        qputenv("HOME", tmp_->path().toUtf8());
        qputenv("XDG_DATA_HOME", tmp_->filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", tmp_->filePath(QStringLiteral("config")).toUtf8());
    }

    void dataDirectoryPath_data() {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expected");  // relative to the temporary home
        QTest::newRow("absolute XDG_DATA_HOME") << "ABS/xdg"
                                                << "xdg/CorvaAgent";
        QTest::newRow("unset") << ""
                               << ".local/share/CorvaAgent";
        QTest::newRow("relative is ignored") << "rel/share"
                                             << ".local/share/CorvaAgent";
    }
    void dataDirectoryPath() {
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        if (xdg.startsWith(QLatin1String("ABS/"))) xdg = tmp_->filePath(xdg.mid(4));
        qputenv("XDG_DATA_HOME", xdg.toUtf8());
        QCOMPARE(DataDirectory::path(), tmp_->filePath(expected));
    }

    void ensureExistsIsOwnerOnly() {
        const QString kept = tmp_->filePath(QStringLiteral("kept"));
        QVERIFY(QDir().mkpath(kept));
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup));
        DataDirectory::ensureExists(kept + QStringLiteral("/a/b/CorvaAgent"));
        auto mode = [](const QString& p) {
            struct stat st {};
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? (st.st_mode & 0777) : 0u;
        };
        QCOMPARE(mode(kept), 0750u);  // an existing folder is left as it is
        QCOMPARE(mode(kept + QStringLiteral("/a")), 0700u);
        QCOMPARE(mode(kept + QStringLiteral("/a/b")), 0700u);
        QCOMPARE(mode(kept + QStringLiteral("/a/b/CorvaAgent")), 0700u);
        DataDirectory::ensureExists(kept + QStringLiteral("/a/b/CorvaAgent"));  // twice is fine
    }

    void freshDirectoryCreatesEverything() {
        const QString dir = tmp_->filePath(QStringLiteral("data/CorvaAgent"));
        Store store;
        QCOMPARE(store.path(), dir + QStringLiteral("/corva.sqlite"));
        QVERIFY(QFile::exists(store.path()));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        Peer peer(store.path());
        QCOMPARE(peer.value("SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN "
                            "('idx_sessions_start','idx_sessions_synced');")
                     .toLongLong(),
                 2);
        QCOMPARE(peer.value("SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || "
                            "' ' || pk, ',') FROM pragma_table_info('sessions');")
                     .toString(),
                 QStringLiteral("id INTEGER 0 1,start_ts REAL 1 0,end_ts REAL 1 0,bundle_id TEXT 1 "
                                "0,app_name TEXT 1 0,window_title TEXT 1 0,category TEXT 1 "
                                "0,state TEXT 1 0,avg_cpu REAL 1 0,max_cpu REAL 1 0,idle_at_end "
                                "REAL 1 0,samples INTEGER 1 0,synced INTEGER 1 0"));
        QCOMPARE(peer.value("PRAGMA journal_mode;").toString(), QStringLiteral("wal"));
        // A computer that never had a database numbers from 1.
        QCOMPARE(store.openSession(makeRow(100)), 1);
        QVERIFY(damagedFiles(dir).isEmpty());
    }

    void reopenKeepsRows() {
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        {
            Store store(dir);
            QCOMPARE(store.openSession(makeRow(1)), 1);
            QCOMPARE(store.openSession(makeRow(2)), 2);
        }
        Store store(dir);
        QCOMPARE(store.pendingCount(), 2);
        QCOMPARE(store.openSession(makeRow(3)), 3);
    }

    // New databases take small pages; one written by an earlier version keeps its pages and
    // its rows, and goes on growing and waiting for upload as before.
    void pageSizeOfNewAndExistingFiles_data() {
        QTest::addColumn<int>("existingPageSize");  // 0: no file before
        QTest::addColumn<int>("pageSize");
        QTest::newRow("new") << 0 << 1024;
        QTest::newRow("earlier, 4 KiB") << 4096 << 4096;
        QTest::newRow("earlier, 8 KiB") << 8192 << 8192;
    }
    void pageSizeOfNewAndExistingFiles() {
        QFETCH(int, existingPageSize);
        QFETCH(int, pageSize);
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("/corva.sqlite");
        if (existingPageSize > 0) {
            Peer earlier(file);
            QVERIFY(earlier.exec(
                QByteArray("PRAGMA page_size=" + QByteArray::number(existingPageSize) + ";")
                    .constData()));
            QVERIFY(earlier.exec("PRAGMA journal_mode=WAL;"));
            Store(dir).openSession(makeRow(1));
        }
        Store store(dir);
        const qint64 id = store.openSession(makeRow(10));
        store.markSynced(store.fetchUnsynced(10));
        SessionRow grown = makeRow(10, "t", 2);
        grown.endTS = 16;
        store.updateSession(id, grown);
        const auto rows = store.fetchUnsynced(10);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, id);
        QCOMPARE(rows.first().end, 16.0);
        Peer peer(file);
        QCOMPARE(peer.value("PRAGMA page_size;").toInt(), pageSize);
        QCOMPARE(peer.value("SELECT count(*) FROM sessions;").toInt(), existingPageSize ? 2 : 1);
        QCOMPARE(peer.value("PRAGMA integrity_check;").toString(), QStringLiteral("ok"));
    }

    // A power cut loses at most what came after the last durable point: the first write, a
    // requested sync, the interval since the last one. A write in between only reaches the log.
    void durablePointsSyncTheLog_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("synced");  // log syncs made by each step
        QTest::newRow("ticks after a new session")
            << QStringList{"open", "tick", "tick"} << QList<int>{1, 0, 0};
        QTest::newRow("requested before a tick")
            << QStringList{"open", "tick", "request", "tick", "tick"} << QList<int>{1, 0, 0, 1, 0};
        QTest::newRow("uploaded row growing")
            << QStringList{"open", "mark", "tick", "request", "mark", "tick"}
            << QList<int>{1, 0, 0, 0, 0, 1};
        // Windows change many times a minute: a new session only reaches the log, and the
        // interval or a lock (the sampler asks then) makes it durable.
        QTest::newRow("new sessions")
            << QStringList{"open", "open", "tick", "open"} << QList<int>{1, 0, 0, 0};
        QTest::newRow("requested before a new session")
            << QStringList{"open", "open", "request", "open", "open"} << QList<int>{1, 0, 0, 1, 0};
    }
    void durablePointsSyncTheLog() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, synced);
        LogSyncCounter counter;
        Store store(tmp_->filePath(QStringLiteral("db")));
        qint64 id = -1;
        SessionRow row = makeRow(10);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps[i];
            const int before = counter.syncs();
            if (step == QLatin1String("open")) id = store.openSession(row);
            if (step == QLatin1String("tick")) {
                row.samples += 1;
                row.endTS += 3;
                store.updateSession(id, row);
            }
            if (step == QLatin1String("request")) store.requestSync();
            if (step == QLatin1String("mark")) store.markSynced(store.fetchUnsynced(10));
            QVERIFY2(counter.syncs() - before == synced[i],
                     qPrintable(QStringLiteral("step %1 (%2): %3 syncs")
                                    .arg(i)
                                    .arg(step)
                                    .arg(counter.syncs() - before)));
        }
        QCOMPARE(store.fetchUnsynced(10).size(), steps.count(QStringLiteral("open")));
    }

    void openFailureIsNeutral() {
        // A regular file where the folder should be: nothing can be opened or written.
        const QString dir = tmp_->filePath(QStringLiteral("blocker"));
        QFile f(dir);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        StderrCapture err(tmp_->filePath(QStringLiteral("stderr.txt")));
        Store store(dir);
        const QStringList lines = err.lines();
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(), QStringLiteral("Falha ao abrir SQLite em ") + dir +
                                    QStringLiteral("/corva.sqlite"));
        for (const QString& l : lines.mid(1))
            QVERIFY2(l.startsWith(QLatin1String("SQLite: ")), qPrintable(l));
        QCOMPARE(store.openSession(makeRow(1)), -1);
        store.updateSession(1, makeRow(1));
        store.markSynced(QList<qint64>{1});
        QVERIFY(store.fetchUnsynced(500).isEmpty());
        QCOMPARE(store.pendingCount(), 0);
    }

    void averageCPU_data() {
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<double>("sumCPU");
        QTest::addColumn<double>("expected");
        QTest::newRow("one sample") << qint64(1) << 12.5 << 12.5;
        QTest::newRow("four samples") << qint64(4) << 50.0 << 12.5;
        QTest::newRow("no samples") << qint64(0) << 30.0 << 0.0;
        QTest::newRow("10+40+20") << qint64(3) << 70.0 << 70.0 / 3;
    }
    void averageCPU() {
        QFETCH(qint64, samples);
        QFETCH(double, sumCPU);
        QFETCH(double, expected);
        Store store(tmp_->filePath(QStringLiteral("db")));
        const qint64 id = store.openSession(makeRow(10, "t", samples, sumCPU));
        QCOMPARE(store.fetchUnsynced(1).value(0).avgCPU, expected);
        // An update computes it the same way.
        SessionRow grown = makeRow(10, "t", samples * 2, sumCPU * 2);
        store.updateSession(id, grown);
        QCOMPARE(store.fetchUnsynced(1).value(0).avgCPU, expected);
    }

    // The shell reads the pending count only after a write that can change it: every such
    // write must move pendingChanges(), and the count must then be right.
    void pendingChangesFollowWrites_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<int>("pending");  // after the write; one row synced, one waiting before
        QTest::newRow("insert") << "insert" << true << 2;
        QTest::newRow("update of a waiting row") << "update waiting" << false << 1;
        QTest::newRow("update of a synced row") << "update synced" << true << 2;
        QTest::newRow("mark by id") << "mark ids" << true << 0;
        QTest::newRow("mark what was sent") << "mark sent" << true << 0;
    }
    void pendingChangesFollowWrites() {
        QFETCH(QString, write);
        QFETCH(bool, moves);
        QFETCH(int, pending);
        Store store(tmp_->filePath(QStringLiteral("db")));
        const qint64 synced = store.openSession(makeRow(10));
        store.markSynced(QList<qint64>{synced});
        const qint64 waiting = store.openSession(makeRow(20));
        QCOMPARE(store.pendingCount(), 1);
        const quint64 before = store.pendingChanges();
        SessionRow grown = makeRow(10);
        grown.samples = 2;
        if (write == QLatin1String("insert")) store.openSession(makeRow(30));
        if (write == QLatin1String("update waiting")) store.updateSession(waiting, grown);
        if (write == QLatin1String("update synced")) store.updateSession(synced, grown);
        if (write == QLatin1String("mark ids")) store.markSynced(QList<qint64>{waiting});
        if (write == QLatin1String("mark sent")) store.markSynced(store.fetchUnsynced(10));
        QCOMPARE(store.pendingChanges() != before, moves);
        QCOMPARE(store.pendingCount(), pending);
    }

    // The count the shell and the uploader read after every tick is followed through the
    // store's own writes, without a query; after each step it must be what a query says, also
    // when writes fail part-way.
    void pendingKnownFollowsOwnWrites_data() {
        QTest::addColumn<QString>("steps");
        QTest::newRow("sessions open, grow and go up")
            << "insert grow insert mark grow insert grow-first mark";
        QTest::newRow("a row grows while its upload is out") << "insert insert mark-changed mark";
        QTest::newRow("marking by id") << "insert insert mark-ids grow-first mark";
        QTest::newRow("a sent row marked by id before its answer") << "insert insert mark-ids-late";
        QTest::newRow("writes refused")
            << "insert mark block insert grow-first mark unblock insert";
        QTest::newRow("only the flag refused")
            << "insert mark lock-flag grow-first insert mark unlock-flag grow-first mark";
    }
    void pendingKnownFollowsOwnWrites() {
        QFETCH(QString, steps);
        Store store(tmp_->filePath(QStringLiteral("db")));
        Peer peer(store.path());
        qint64 first = -1;
        qint64 last = -1;
        int samples = 1;
        const auto grown = [&](qint64 id) {
            SessionRow r = makeRow(double(id) * 10, QStringLiteral("t"), ++samples);
            r.endTS = r.startTS + samples;
            return r;
        };
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("insert")) {
                const qint64 id = store.openSession(makeRow(double(last + 2) * 10));
                if (id > 0) {
                    if (first < 0) first = id;
                    last = id;
                }
            } else if (step == QLatin1String("grow")) {
                store.updateSession(last, grown(last));
            } else if (step == QLatin1String("grow-first")) {
                store.updateSession(first, grown(first));
            } else if (step == QLatin1String("mark")) {
                store.markSynced(store.fetchUnsynced(10));
            } else if (step == QLatin1String("mark-changed")) {
                const auto sent = store.fetchUnsynced(10);
                store.updateSession(last, grown(last));
                store.markSynced(sent);
            } else if (step == QLatin1String("mark-ids")) {
                store.markSynced(QList<qint64>{first});
            } else if (step == QLatin1String("mark-ids-late")) {
                const auto sent = store.fetchUnsynced(10);
                store.markSynced(QList<qint64>{first});
                QCOMPARE(store.pendingKnown(), store.pendingCount());
                store.markSynced(sent);
            } else if (step == QLatin1String("block")) {
                QVERIFY(
                    peer.exec("CREATE TRIGGER no_update BEFORE UPDATE ON sessions "
                              "BEGIN SELECT RAISE(FAIL, 'refused'); END;"));
                QVERIFY(
                    peer.exec("CREATE TRIGGER no_insert BEFORE INSERT ON sessions "
                              "BEGIN SELECT RAISE(FAIL, 'refused'); END;"));
            } else if (step == QLatin1String("unblock")) {
                QVERIFY(peer.exec("DROP TRIGGER no_update; DROP TRIGGER no_insert;"));
            } else if (step == QLatin1String("lock-flag")) {
                QVERIFY(
                    peer.exec("CREATE TRIGGER no_flag BEFORE UPDATE OF synced ON sessions "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
            } else if (step == QLatin1String("unlock-flag")) {
                QVERIFY(peer.exec("DROP TRIGGER no_flag;"));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            QVERIFY2(store.pendingKnown() == store.pendingCount(),
                     qPrintable(QStringLiteral("after %1: %2 known, %3 counted")
                                    .arg(step)
                                    .arg(store.pendingKnown())
                                    .arg(store.pendingCount())));
        }
    }

    // The open session is uploaded once a minute while it grows: each upload marks it, and the
    // next tick must make it wait again, however uploads and ticks interleave.
    void growingRowWaitsAgainAfterEachUpload() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        const qint64 id = store.openSession(makeRow(10));
        const qint64 other = store.openSession(makeRow(20));
        SessionRow grown = makeRow(10);
        const QStringList steps{"tick", "upload",     "tick", "tick",   "upload", "upload",
                                "tick", "mark other", "tick", "upload", "tick"};
        bool waiting = true;
        for (const QString& step : steps) {
            if (step == QLatin1String("tick")) {
                grown.samples += 1;
                grown.endTS += 3;
                store.updateSession(id, grown);
                waiting = true;
            } else if (step == QLatin1String("upload")) {
                store.markSynced(store.fetchUnsynced(10));
                waiting = false;
            } else {
                store.markSynced(QList<qint64>{other});
            }
            const auto rows = store.fetchUnsynced(10);
            const bool found = !rows.isEmpty() && rows.first().id == id;
            QVERIFY2(found == waiting, qPrintable(step));
            if (found) QCOMPARE(rows.first().samples, int(grown.samples));
        }
    }

    void updateRewritesOnlyGrowingColumns() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        const qint64 id = store.openSession(makeRow(10));
        store.markSynced(QList<qint64>{id});
        QCOMPARE(store.pendingCount(), 0);

        SessionRow r = makeRow(10);
        r.endTS = 13.25;
        r.samples = 2;
        r.sumCPU = 30;
        r.maxCPU = 20;
        r.idleAtEnd = 4;
        r.appName = QStringLiteral("changed");  // never rewritten
        r.windowTitle = QStringLiteral("changed");
        store.updateSession(id, r);
        const auto rows = store.fetchUnsynced(10);
        QCOMPARE(rows.size(), 1);  // synced went back to 0
        const auto& u = rows.first();
        QCOMPARE(u.id, id);
        QCOMPARE(u.start, 10.0);
        QCOMPARE(u.end, 13.25);
        QCOMPARE(u.samples, 2);
        QCOMPARE(u.avgCPU, 15.0);
        QCOMPARE(u.maxCPU, 20.0);
        QCOMPARE(u.idleAtEnd, 4.0);
        QCOMPARE(u.appName, QStringLiteral("Photoshop"));
        QCOMPARE(u.windowTitle, QStringLiteral("t"));
        QCOMPARE(u.bundleID, QStringLiteral("com.adobe.photoshop"));
        QCOMPARE(u.category, QStringLiteral("work"));
        QCOMPARE(u.state, QStringLiteral("working"));
    }

    void updateIgnoresIdsBelowOne_data() {
        QTest::addColumn<qint64>("id");
        QTest::newRow("-1") << qint64(-1);
        QTest::newRow("0") << qint64(0);
    }
    void updateIgnoresIdsBelowOne() {
        QFETCH(qint64, id);
        Store store(tmp_->filePath(QStringLiteral("db")));
        store.openSession(makeRow(10));
        store.openSession(makeRow(20));
        store.markSynced(QList<qint64>{1, 2});
        Peer peer(store.path());
        // Rows a stray 0 or -1 could hit, were the id let through.
        QVERIFY(
            peer.exec("UPDATE sessions SET id=0 WHERE id=1; UPDATE sessions SET id=-1 "
                      "WHERE id=2;"));
        // data_version moves when another connection commits to the file, so it sees the
        // store's writes, which this connection's own change counters never do.
        const qint64 before = peer.value("PRAGMA data_version;").toLongLong();
        store.updateSession(id, makeRow(10, "t", 5, 5));
        QCOMPARE(store.pendingCount(), 0);
        QCOMPARE(peer.value("SELECT sum(samples) FROM sessions;").toLongLong(), 2);
        QCOMPARE(peer.value("PRAGMA data_version;").toLongLong(), before);
    }

    void fetchOrderAndLimit_data() {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expected");
        QTest::newRow("3 of 3") << 3 << 500 << 3;
        QTest::newRow("500 of 700") << 700 << 500 << 500;
        QTest::newRow("none") << 0 << 500 << 0;
    }
    void fetchOrderAndLimit() {
        QFETCH(int, waiting);
        QFETCH(int, limit);
        QFETCH(int, expected);
        Store store(tmp_->filePath(QStringLiteral("db")));
        // Start times run backwards so that only the id can give ascending order.
        for (int i = 0; i < waiting; ++i) store.openSession(makeRow(10000 - i));
        const auto rows = store.fetchUnsynced(limit);
        QCOMPARE(rows.size(), expected);
        for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i].id, qint64(i + 1));
        QCOMPARE(store.pendingCount(), waiting);
    }

    void markSyncedStatementText() {
        QCOMPARE(Store::markSyncedStatement({3, 4, 5}),
                 QByteArray("UPDATE sessions SET synced=1 WHERE id IN (3,4,5);"));
        QCOMPARE(Store::markSyncedStatement({9007199254740993}),
                 QByteArray("UPDATE sessions SET synced=1 WHERE id IN (9007199254740993);"));
        QVERIFY(Store::markSyncedStatement({}).isEmpty());
    }

    void execFailureIsReported() {
        // A view where the table should be: the index statements fail and say why.
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        QDir().mkpath(dir);
        {
            Peer peer(dir + QStringLiteral("/corva.sqlite"));
            QVERIFY(peer.exec("CREATE VIEW sessions AS SELECT 1 AS id;"));
        }
        StderrCapture err(tmp_->filePath(QStringLiteral("stderr.txt")));
        Store store(dir);
        QCOMPARE(err.lines(), (QStringList{"SQLite: views may not be indexed",
                                           "SQLite: views may not be indexed"}));
        QCOMPARE(store.openSession(makeRow(1)), -1);
        QCOMPARE(store.pendingCount(), 0);
        QVERIFY(damagedFiles(dir).isEmpty());
    }

    void failingWritesAreReportedOnce() {
        // A refused write (as on a full disk) is said once, not on every tick, and so is the
        // moment writing works again.
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        Store store(dir);
        const qint64 id = store.openSession(makeRow(1));
        QCOMPARE(id, 1);
        Peer peer(store.path());
        QVERIFY(
            peer.exec("CREATE TRIGGER no_update BEFORE UPDATE ON sessions "
                      "BEGIN SELECT RAISE(FAIL, 'disk is full'); END;"));
        QVERIFY(
            peer.exec("CREATE TRIGGER no_insert BEFORE INSERT ON sessions "
                      "BEGIN SELECT RAISE(FAIL, 'disk is full'); END;"));
        StderrCapture err(tmp_->filePath(QStringLiteral("stderr.txt")));
        store.updateSession(id, makeRow(1, QStringLiteral("t"), 2));
        store.updateSession(id, makeRow(1, QStringLiteral("t"), 3));
        QCOMPARE(store.openSession(makeRow(9)), -1);
        QVERIFY(peer.exec("DROP TRIGGER no_update; DROP TRIGGER no_insert;"));
        store.updateSession(id, makeRow(1, QStringLiteral("t"), 4));
        store.updateSession(id, makeRow(1, QStringLiteral("t"), 5));
        const QStringList lines = err.lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("SQLite: disk is full"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("CorvaAgent: ")), qPrintable(lines[1]));
        QCOMPARE(peer.value("SELECT samples FROM sessions WHERE id=1").toLongLong(), 5);
    }

    void markSyncedByIds() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        for (int i = 0; i < 6; ++i) store.openSession(makeRow(i));
        store.markSynced(QList<qint64>{});
        QCOMPARE(store.pendingCount(), 6);
        store.markSynced(QList<qint64>{3, 4, 5, 99});
        QCOMPARE(store.pendingCount(), 3);
        QList<qint64> left;
        for (const auto& u : store.fetchUnsynced(10)) left.append(u.id);
        QCOMPARE(left, (QList<qint64>{1, 2, 6}));
    }

    void guardedMarkKeepsChangedRows() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        for (int i = 0; i < 4; ++i) store.openSession(makeRow(i * 10));
        const auto sent = store.fetchUnsynced(500);
        QCOMPARE(sent.size(), 4);

        // While the upload is in flight the sampler extends row 2 and rewrites row 3 with
        // the same end but one more sample.
        SessionRow r2 = makeRow(10, "t", 2);
        r2.endTS = 13;
        store.updateSession(2, r2);
        SessionRow r3 = makeRow(20, "t", 2);
        store.updateSession(3, r3);

        store.markSynced(sent);
        QList<qint64> left;
        for (const auto& u : store.fetchUnsynced(10)) left.append(u.id);
        QCOMPARE(left, (QList<qint64>{2, 3}));
        store.markSynced(QList<Store::Unsynced>{});
        QCOMPARE(store.pendingCount(), 2);
    }

    void idsNeverReused() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        for (int i = 1; i <= 10; ++i) QCOMPARE(store.openSession(makeRow(i)), qint64(i));
        Peer peer(store.path());
        QVERIFY(peer.exec("DELETE FROM sessions WHERE id > 5;"));
        QCOMPARE(store.openSession(makeRow(11)), 11);
    }

    void textRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\"; DROP TABLE sessions; --")
                                << QStringLiteral("say \"hi\"; DROP TABLE sessions; --");
        QTest::newRow("apostrophes")
            << QStringLiteral("O'Brien's ''file''") << QStringLiteral("O'Brien's ''file''");
        const QString withNul = QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after");
        QTest::newRow("NUL inside") << withNul << withNul;
        QTest::newRow("right-to-left") << QStringLiteral("مرحبا بالعالم \u202Eabc")
                                       << QStringLiteral("مرحبا بالعالم \u202Eabc");
        QTest::newRow("emoji") << QStringLiteral("Relatório 📸🏳️‍🌈 ação")
                               << QStringLiteral("Relatório 📸🏳️‍🌈 ação");
        QTest::newRow("non-Latin")
            << QStringLiteral("写真 фото φωτό") << QStringLiteral("写真 фото φωτό");
        QString lone = QStringLiteral("a");
        lone.append(QChar(0xD800));
        lone.append(QStringLiteral("b"));
        lone.append(QChar(0xDC00));
        // A lone surrogate cannot be held in UTF-8; it comes back as whatever valid text the
        // encoder put in its place.
        QTest::newRow("lone surrogates") << lone << QString::fromUtf8(lone.toUtf8());
        QTest::newRow("empty") << QString() << QString();
    }
    void textRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Store store(tmp_->filePath(QStringLiteral("db")));
        SessionRow r = makeRow(1, text);
        r.appName = text;
        r.bundleID = text;
        QVERIFY(store.openSession(r) > 0);
        const auto rows = store.fetchUnsynced(1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].windowTitle, expected);
        QCOMPARE(rows[0].appName, expected);
        QCOMPARE(rows[0].bundleID, expected);
        QVERIFY(QString::fromUtf8(rows[0].windowTitle.toUtf8()) == rows[0].windowTitle);
        QCOMPARE(store.pendingCount(), 1);
    }

    void damagedDatabaseIsSetAside_data() {
        QTest::addColumn<bool>("randomBytes");
        QTest::addColumn<bool>("companions");
        QTest::newRow("header overwritten") << false << false;
        QTest::newRow("header overwritten, with companions") << false << true;
        QTest::newRow("random bytes") << true << false;
    }
    void damagedDatabaseIsSetAside() {
        QFETCH(bool, randomBytes);
        QFETCH(bool, companions);
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        const QString file = dir + QStringLiteral("/corva.sqlite");
        {
            Store store(dir);
            for (int i = 1; i <= 10; ++i) QCOMPARE(store.openSession(makeRow(i)), qint64(i));
        }
        QByteArray broken;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (randomBytes) {
                broken.resize(8192);
                QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(broken.data()),
                                               broken.size() / 4);
                f.resize(0);
                f.write(broken);
            } else {
                f.write(QByteArray(100, 'X'));
            }
            f.close();
            QVERIFY(f.open(QIODevice::ReadOnly));
            broken = f.readAll();
        }
        if (companions) {
            for (const char* s : {"-wal", "-journal"}) {
                QFile c(file + QLatin1String(s));
                QVERIFY(c.open(QIODevice::WriteOnly));
                c.write("junk that must not be replayed into a fresh database");
            }
        }

        const qint64 floor = QDateTime::currentMSecsSinceEpoch();
        StderrCapture err(tmp_->filePath(QStringLiteral("stderr.txt")));
        Store store(dir);
        const QStringList lines = err.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("CorvaAgent: banco de dados danificado")),
                 qPrintable(lines.first()));
        const qint64 id = store.openSession(makeRow(11));
        QVERIFY2(id > 10, qPrintable(QString::number(id)));
        // Nothing could be read from the damaged file, so the time stands in for its ids.
        QVERIFY2(id > floor, qPrintable(QString::number(id)));
        QCOMPARE(store.pendingCount(), 1);

        const QStringList aside = damagedFiles(dir);
        QVERIFY(!aside.isEmpty());
        QFile kept(dir + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), broken);
        if (companions) {
            QCOMPARE(aside.size(), 3);
            QVERIFY(aside.contains(aside.first() + QStringLiteral("-wal")));
            QVERIFY(aside.contains(aside.first() + QStringLiteral("-journal")));
            QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
        }

        // The next start finds a sound database and leaves it alone.
        store.~Store();
        new (&store) Store(dir);
        QCOMPARE(store.openSession(makeRow(12)), id + 1);
        QCOMPARE(damagedFiles(dir), aside);
    }

    void idsContinueAboveReadableDamagedFile() {
        // A file whose first page still names the table but whose schema text is garbage:
        // the store cannot use it, yet a read-only look may still find the old ids.
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        const QString file = dir + QStringLiteral("/corva.sqlite");
        {
            Store store(dir);
            for (int i = 1; i <= 10; ++i) store.openSession(makeRow(i));
        }
        {
            Peer peer(file);
            QVERIFY(peer.exec("DELETE FROM sessions WHERE id > 7;"));
            QVERIFY(peer.exec("PRAGMA writable_schema=ON;"));
            QVERIFY(
                peer.exec("UPDATE sqlite_master SET sql='CREATE INDEX broken ON' "
                          "WHERE name='idx_sessions_start';"));
        }
        Store store(dir);
        const qint64 id = store.openSession(makeRow(11));
        QVERIFY(!damagedFiles(dir).isEmpty());
        // The rows end at 7, the sequence still remembers 10.
        QCOMPARE(id, 11);
    }

    // Row ids go to the server, which keeps each session by its id: a database made anew where
    // one was before (a file deleted by hand) must not hand out those ids again. The agent's
    // other files in the folder say that one was; a folder that never had one starts at 1.
    void missingDatabaseStartsAboveEarlierIds_data() {
        QTest::addColumn<QString>("kept");  // the file left in the folder besides the database
        QTest::newRow("config.json kept") << "config.json";
        QTest::newRow("agent-state.json kept") << "agent-state.json";
    }
    void missingDatabaseStartsAboveEarlierIds() {
        QFETCH(QString, kept);
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        {
            Store store(dir);
            for (int i = 1; i <= 10; ++i) QCOMPARE(store.openSession(makeRow(i)), qint64(i));
        }
        QFile other(dir + QLatin1Char('/') + kept);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("{}");
        other.close();
        for (const char* s : {"", "-wal", "-shm"}) QFile::remove(dir + "/corva.sqlite" + s);
        const qint64 floor = QDateTime::currentMSecsSinceEpoch();
        {
            Store store(dir);
            const qint64 id = store.openSession(makeRow(11));
            QVERIFY2(id > floor, qPrintable(QString::number(id)));
            QCOMPARE(store.pendingCount(), 1);
        }
        // An existing database keeps its numbering.
        Store store(dir);
        const qint64 last = Peer(store.path()).value("SELECT max(id) FROM sessions;").toLongLong();
        QCOMPARE(store.openSession(makeRow(12)), last + 1);
    }

    // The file deleted or replaced while the agent runs: the next check opens what the path
    // names now (one line says so), so that sessions do not go into a file nobody will read
    // again, and the ids go on above those already handed out. The rows the server does not
    // have yet go with it, under their own ids (the server keeps sessions by id), and the rows
    // in the file that is there now stay as they were, but for one with an id of the agent's.
    void fileGoneWhileOpenIsReopened_data() {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("deleted") << "none";
        QTest::newRow("replaced by another database") << "other";
        QTest::newRow("replaced by an older copy of itself") << "backup";
    }
    void fileGoneWhileOpenIsReopened() {
        QFETCH(QString, replacement);
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        const QString other = tmp_->filePath(QStringLiteral("other"));
        if (replacement == QLatin1String("other")) {
            Store older(other);
            older.openSession(makeRow(1));
            Peer(older.path()).exec("UPDATE sessions SET id=100+id, window_title='theirs';");
        }
        Store store(dir);
        for (int i = 1; i <= 10; ++i) QCOMPARE(store.openSession(makeRow(i)), qint64(i));
        QVERIFY(!store.checkFile());  // nothing changed: nothing done
        if (replacement == QLatin1String("backup")) {
            QDir().mkpath(other);
            Peer(store.path())
                .exec(("VACUUM INTO '" + other + "/corva.sqlite';").toUtf8().constData());
        }
        // Rows 1 and 2 are on the server; row 3 went up and has grown since.
        store.markSynced(QList<qint64>{1, 2, 3});
        QVERIFY(store.updateSession(3, makeRow(3, QStringLiteral("t"), 4)));
        QVERIFY(store.updateSession(10, makeRow(10, QStringLiteral("t"), 5)));
        if (replacement == QLatin1String("none")) {
            for (const char* s : {"", "-wal", "-shm"}) QFile::remove(store.path() + s);
        } else {
            QVERIFY(QFile::remove(store.path()));
            QVERIFY(QFile::rename(other + "/corva.sqlite", store.path()));
        }
        StderrCapture err(tmp_->filePath(QStringLiteral("stderr.txt")));
        QVERIFY(store.checkFile());
        const qint64 id = store.openSession(makeRow(20));
        QVERIFY2(id > 10, qPrintable(QString::number(id)));
        QVERIFY(store.updateSession(id, makeRow(20, QStringLiteral("t"), 2)));
        // The open session's row goes on growing where it is now.
        QVERIFY(store.updateSession(10, makeRow(10, QStringLiteral("t"), 6)));
        const QStringList lines = err.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QLatin1String("CorvaAgent: ")) &&
                     lines[0].contains(store.path()) && lines[0].contains(QLatin1String(" 8 ")),
                 qPrintable(lines[0]));
        QVERIFY(!store.checkFile());

        Peer peer(store.path());
        QCOMPARE(peer.value("SELECT samples FROM sessions WHERE id=" + QByteArray::number(id))
                     .toLongLong(),
                 2);
        const QString waiting =
            peer.value(
                    "SELECT group_concat(id || ':' || samples) FROM (SELECT id, samples "
                    "FROM sessions WHERE synced=0 AND id <= 10 ORDER BY id);")
                .toString();
        // The rows already on the server are the file's own: none when it was deleted, and
        // in an older copy as they were then (they go up again, which the server tolerates).
        const QString ownEarlier = replacement == QLatin1String("backup") ? "1:1,2:1," : "";
        QCOMPARE(waiting, ownEarlier + QStringLiteral("3:4,4:1,5:1,6:1,7:1,8:1,9:1,10:6"));
        QCOMPARE(peer.value("SELECT count(*) FROM sessions WHERE id IN (1, 2);").toLongLong(),
                 replacement == QLatin1String("backup") ? 2 : 0);
        QCOMPARE(peer.value("SELECT group_concat(id) FROM sessions WHERE window_title='theirs';")
                     .toString(),
                 replacement == QLatin1String("other") ? QStringLiteral("101") : QString());
        // Eight carried, the new session, and the replacement's own waiting rows.
        QCOMPARE(store.pendingCount(), 9 + (replacement == QLatin1String("other")    ? 1
                                            : replacement == QLatin1String("backup") ? 2
                                                                                     : 0));
    }

    // A log, shared-memory or journal file that is not a plain file of the user's own (a link
    // to another file, a FIFO, a folder, a second name of another file) is never followed: it is
    // set aside at the open, which then goes on, and the sessions are written as always.
    void unsafeCompanionIsSetAside_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("kind");
        QTest::newRow("-wal a symbolic link") << "-wal"
                                              << "symlink";
        QTest::newRow("-shm a symbolic link") << "-shm"
                                              << "symlink";
        QTest::newRow("-journal a symbolic link") << "-journal"
                                                  << "symlink";
        QTest::newRow("-wal a dangling link") << "-wal"
                                              << "dangling";
        QTest::newRow("-wal a hard link") << "-wal"
                                          << "hardlink";
        QTest::newRow("-wal a FIFO") << "-wal"
                                     << "fifo";
        QTest::newRow("-shm a folder") << "-shm"
                                       << "folder";
    }
    void unsafeCompanionIsSetAside() {
        QFETCH(QString, suffix);
        QFETCH(QString, kind);
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        {
            Store store(dir);
            QCOMPARE(store.openSession(makeRow(1)), 1);
        }
        const QString victim = tmp_->filePath(QStringLiteral("victim.txt"));
        {
            QFile v(victim);
            QVERIFY(v.open(QIODevice::WriteOnly));
            v.write("notes");
        }
        const QByteArray companion = QFile::encodeName(dir + "/corva.sqlite" + suffix);
        const QByteArray target = QFile::encodeName(victim);
        if (kind == QLatin1String("symlink"))
            QCOMPARE(::symlink(target.constData(), companion.constData()), 0);
        if (kind == QLatin1String("dangling"))
            QCOMPARE(::symlink((target + ".none").constData(), companion.constData()), 0);
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(::link(target.constData(), companion.constData()), 0);
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(companion.constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(QFile::decodeName(companion)));

        StderrCapture err(tmp_->filePath(QStringLiteral("stderr.txt")));
        {
            Store store(dir);
            const qint64 id = store.openSession(makeRow(2));
            QCOMPARE(id, 2);
            QVERIFY(store.updateSession(id, makeRow(2, QStringLiteral("t"), 3)));
            QCOMPARE(store.pendingCount(), 2);
        }
        const QStringList lines = err.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QLatin1String("CorvaAgent: ")) &&
                     lines[0].contains(QLatin1String("corva.sqlite") + suffix),
                 qPrintable(lines[0]));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("notes"));
        Peer peer(dir + "/corva.sqlite");
        QCOMPARE(peer.value("SELECT samples FROM sessions WHERE id=2;").toLongLong(), 3);
        QCOMPARE(peer.value("PRAGMA integrity_check;").toString(), QStringLiteral("ok"));
    }

    void concurrentReaderDoesNotBlockWrites() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        const qint64 first = store.openSession(makeRow(1));
        Peer reader(store.path());
        QVERIFY(reader.exec("BEGIN;"));
        QCOMPARE(reader.value("SELECT count(*) FROM sessions;").toLongLong(), 1);

        SessionRow r = makeRow(1, "t", 2);
        r.endTS = 4;
        store.updateSession(first, r);
        const qint64 second = store.openSession(makeRow(5));
        QCOMPARE(second, first + 1);
        store.markSynced(store.fetchUnsynced(500));
        QCOMPARE(store.pendingCount(), 0);

        // The reader keeps its snapshot until it ends its transaction.
        QCOMPARE(reader.value("SELECT count(*) FROM sessions;").toLongLong(), 1);
        QVERIFY(reader.exec("COMMIT;"));
        QCOMPARE(reader.value("SELECT count(*) FROM sessions;").toLongLong(), 2);
    }

    // Another connection holding the write lock (a backup, a support tool): the main thread
    // waits for it only a moment, the call says it wrote nothing, and the event loop goes on
    // while the lock is still held. Once it has gone, the same call writes, once.
    void heldWriteLockStopsNoCall_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("new session") << "insert";
        QTest::newRow("tick write") << "update";
        QTest::newRow("tick write of an uploaded row") << "update uploaded";
        QTest::newRow("marking an upload") << "mark";
    }
    void heldWriteLockStopsNoCall() {
        QFETCH(QString, call);
        Store store(tmp_->filePath(QStringLiteral("db")));
        for (int i = 0; i < 3; ++i) QVERIFY(store.openSession(makeRow(i * 10)) > 0);
        if (call == QLatin1String("update uploaded"))
            QVERIFY(store.markSynced(store.fetchUnsynced(10)));
        const QList<Store::Unsynced> sent = store.fetchUnsynced(10);
        SessionRow grown = makeRow(0, QStringLiteral("t"), 5);
        grown.endTS = 12;
        auto attempt = [&] {
            if (call == QLatin1String("insert")) return store.openSession(makeRow(30)) == 4;
            if (call == QLatin1String("mark")) return store.markSynced(sent);
            return store.updateSession(1, grown);
        };
        const int pendingBefore = store.pendingKnown();
        bool ranWhileLocked = false;
        {
            corva::test::WriteLockHolder holder(store.path());
            QVERIFY(holder.ok());
            QMetaObject::invokeMethod(
                this, [&] { ranWhileLocked = !holder.released(); }, Qt::QueuedConnection);
            StderrCapture err(tmp_->filePath(QStringLiteral("stderr.txt")));
            QVERIFY(!attempt());
            QCoreApplication::processEvents();
            QVERIFY2(ranWhileLocked, "the call waited for the lock to go");
            QCOMPARE(err.lines(), QStringList{QStringLiteral("SQLite: database is locked")});
            QCOMPARE(store.pendingKnown(), pendingBefore);
            QCOMPARE(store.pendingCount(), pendingBefore);
        }
        QVERIFY(attempt());
        Peer peer(store.path());
        QCOMPARE(peer.value("SELECT count(*) FROM sessions;").toLongLong(),
                 call == QLatin1String("insert") ? 4 : 3);
        if (call.startsWith(QLatin1String("update"))) {
            QCOMPARE(peer.value("SELECT samples FROM sessions WHERE id=1;").toLongLong(), 5);
            QCOMPARE(peer.value("SELECT synced FROM sessions WHERE id=1;").toLongLong(), 0);
        }
        const int waiting = call == QLatin1String("mark")              ? 0
                            : call == QLatin1String("update uploaded") ? 1
                            : call == QLatin1String("insert")          ? 4
                                                                       : 3;
        QCOMPARE(store.pendingCount(), waiting);
        QCOMPARE(store.pendingKnown(), waiting);
    }

    // A writer that holds the lock only briefly is waited for: the call writes.
    void briefWriterIsWaitedFor() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        store.openSession(makeRow(1));
        std::atomic<bool> locked{false};
        std::thread other([&] {
            Peer writer(store.path());
            writer.exec("BEGIN IMMEDIATE;");
            writer.exec(
                "INSERT INTO sessions(start_ts,end_ts,bundle_id,app_name,window_title,"
                "category,state,avg_cpu,max_cpu,idle_at_end,samples) "
                "VALUES (2,2,'x','x','x','other','offtask',0,0,0,1);");
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            writer.exec("COMMIT;");
        });
        while (!locked) std::this_thread::yield();
        const qint64 id = store.openSession(makeRow(3));
        other.join();
        QCOMPARE(id, 3);
        QCOMPARE(store.pendingCount(), 3);
    }

    // The statements the store keeps between calls must hold no snapshot: each call sees
    // what another connection committed in between.
    void keptStatementsSeeOtherWriters() {
        Store store(tmp_->filePath(QStringLiteral("db")));
        const qint64 first = store.openSession(makeRow(1));
        QCOMPARE(store.pendingCount(), 1);
        {
            Peer writer(store.path());
            QVERIFY(
                writer.exec("INSERT INTO sessions(start_ts,end_ts,bundle_id,app_name,window_title,"
                            "category,state,avg_cpu,max_cpu,idle_at_end,samples) "
                            "VALUES (2,2,'x','x','x','other','offtask',0,0,0,1);"));
            QCOMPARE(store.pendingCount(), 2);
            QVERIFY(writer.exec("UPDATE sessions SET synced=1;"));
        }
        QCOMPARE(store.pendingCount(), 0);
        SessionRow r = makeRow(1, "t", 2);
        r.endTS = 4;
        store.updateSession(first, r);
        QCOMPARE(store.pendingCount(), 1);
        QCOMPARE(store.openSession(makeRow(5)), first + 2);
        QCOMPARE(store.pendingCount(), 2);
    }

    // A connection closed with statements still open stays open: its write-ahead log would be
    // left behind unmerged.
    void closingMergesTheLog() {
        const QString dir = tmp_->filePath(QStringLiteral("db"));
        {
            Store store(dir);
            const qint64 id = store.openSession(makeRow(1));
            store.updateSession(id, makeRow(1, "t", 2));
            QCOMPARE(store.pendingCount(), 1);
            QVERIFY(QFile::exists(store.path() + QStringLiteral("-wal")));
        }
        QVERIFY(!QFile::exists(dir + QStringLiteral("/corva.sqlite-wal")));
        Store store(dir);
        QCOMPARE(store.pendingCount(), 1);
    }

  private:
    std::unique_ptr<QTemporaryDir> tmp_;
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
