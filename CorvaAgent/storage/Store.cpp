#include "storage/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include "storage/DataDirectory.h"

namespace corva {

namespace {

const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS sessions (\n"
    "    id            INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    start_ts      REAL NOT NULL,\n"
    "    end_ts        REAL NOT NULL,\n"
    "    bundle_id     TEXT NOT NULL,\n"
    "    app_name      TEXT NOT NULL,\n"
    "    window_title  TEXT NOT NULL,\n"
    "    category      TEXT NOT NULL,\n"
    "    state         TEXT NOT NULL,\n"
    "    avg_cpu       REAL NOT NULL,\n"
    "    max_cpu       REAL NOT NULL,\n"
    "    idle_at_end   REAL NOT NULL,\n"
    "    samples       INTEGER NOT NULL,\n"
    "    synced        INTEGER NOT NULL DEFAULT 0\n"
    ");";
const char* const kIndexStart =
    "CREATE INDEX IF NOT EXISTS idx_sessions_start ON sessions(start_ts);";
const char* const kIndexSynced =
    "CREATE INDEX IF NOT EXISTS idx_sessions_synced ON sessions(synced);";

const char* const kInsert =
    "INSERT INTO sessions\n"
    "(start_ts,end_ts,bundle_id,app_name,window_title,category,state,avg_cpu,max_cpu,idle_at_end,"
    "samples)\n"
    "VALUES (?,?,?,?,?,?,?,?,?,?,?);";
// A row that grows after an upload goes up again; but writing synced=0 over a 0 would rewrite
// the synced index's page on every tick. So a tick first updates the row only where it still
// waits (one statement, the common case); a row that has gone up meanwhile has its flag reset
// and is updated in one transaction.
const char* const kUpdateWaiting =
    "UPDATE sessions SET end_ts=?, avg_cpu=?, max_cpu=?, idle_at_end=?, samples=?\n"
    "WHERE id=? AND synced=0;";
// A row of the agent's that is not in the file (the file deleted or replaced under it): put back
// under its own id, which the server may already know it by. Also how rows are carried over.
const char* const kInsertWithId =
    "INSERT OR REPLACE INTO sessions\n"
    "(id,start_ts,end_ts,bundle_id,app_name,window_title,category,state,avg_cpu,max_cpu,"
    "idle_at_end,samples,synced)\n"
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,0);";
const char* const kResetSynced = "UPDATE sessions SET synced=0 WHERE id=? AND synced<>0;";
const char* const kUpdate =
    "UPDATE sessions SET end_ts=?, avg_cpu=?, max_cpu=?, idle_at_end=?, samples=?\n"
    "WHERE id=?;";
const char* const kFetch =
    "SELECT id,start_ts,end_ts,bundle_id,app_name,window_title,category,state,\n"
    "       avg_cpu,max_cpu,idle_at_end,samples\n"
    "FROM sessions WHERE synced=0 ORDER BY id LIMIT ?;";
const char* const kCount = "SELECT COUNT(*) FROM sessions WHERE synced=0;";
// Only a row still waiting, so that the rows it changes are the rows that stop waiting.
const char* const kMarkGuarded =
    "UPDATE sessions SET synced=1 WHERE id=? AND end_ts=? AND samples=? AND synced=0;";

// Each tick writes one page to the log, and SQLite checksums and copies the whole page: a new
// database gets pages of 1 KiB instead of 4 KiB. An existing one keeps its size (changing it
// means rewriting the file).
const char* const kNewPageSize = "PRAGMA page_size=1024;";

// The store is used from the main thread only: SQLite's own locking of the connection would
// be paid on every call for nothing.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Another process (a backup, a support tool) may hold the write lock for minutes, and every
// write here runs on the main thread: it waits a second at most (a brief writer is waited
// out), and what it could not write is written by a later call (the sampler keeps its open
// session, the uploader sends again).
constexpr int kBusyTimeoutMs = 1000;
// Opening happens once, before the event loop runs; a fresh file's schema is worth a wait.
constexpr int kOpenBusyTimeoutMs = 5000;

// Before SQLite starts: its memory statistics, which nothing here reads, cost a global lock on
// every allocation. Too late (SQLite already in use in this process) is harmless.
void configureSqlite() {
    static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)once;
}

void writeErr(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Binds with the explicit byte length so that a NUL inside the text is kept.
void bindText(sqlite3_stmt* stmt, int pos, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, pos, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* stmt, int col) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (!data) return QString();
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt, col));
}

bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The first statement on a connection is where SQLite reads the header and the schema.
int probe(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master;", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return rc;
}

std::optional<qint64> readInt64(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::optional<qint64> value;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// The highest row id a database has handed out: of its rows, and of what its sequence alone
// remembers (rows since deleted).
std::optional<qint64> highestId(sqlite3* db) {
    std::optional<qint64> best;
    for (const char* sql : {"SELECT max(id) FROM sessions;",
                            "SELECT seq FROM sqlite_sequence WHERE name='sessions';"}) {
        const auto v = readInt64(db, sql);
        if (v && (!best || *v > *best)) best = v;
    }
    return best;
}

// The highest row id a set-aside database may have handed out, or no value when it cannot be
// read at all.
std::optional<qint64> highestIdIn(const QString& file) {
    sqlite3* db = nullptr;
    std::optional<qint64> best;
    // Only a regular file can hold rows; SQLite's open would wait for ever on a FIFO.
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return best;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // Lets SQLite get past a schema it cannot parse and still read the tables.
        sqlite3_exec(db, "PRAGMA writable_schema=ON;", nullptr, nullptr, nullptr);
        best = highestId(db);
    }
    sqlite3_close(db);
    return best;
}

// A non-empty file without SQLite's magic is judged before SQLite opens it, because SQLite
// would otherwise replay or discard a journal beside it first.
// Something other than a regular file in its place (a FIFO would hold the start up for good,
// in this look and in SQLite's) counts as damaged too.
bool lacksHeader(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool lacks = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    if (!lacks && st.st_size > 0) {
        static const QByteArray magic("SQLite format 3\0", 16);
        char head[16] = {};
        lacks = ::read(fd, head, sizeof head) != 16 || QByteArray(head, 16) != magic;
    }
    ::close(fd);
    return lacks;
}

std::optional<std::pair<dev_t, ino_t>> fileId(const QString& file) {
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Files the agent leaves in its folder: a database missing beside them was there before.
bool hasRunHere(const QString& directory) {
    const QDir dir(directory);
    return dir.exists(QStringLiteral("config.json")) ||
           dir.exists(QStringLiteral("agent-state.json")) ||
           !dir.entryList({QStringLiteral("corva.sqlite.damaged-*")}, QDir::Files | QDir::System)
                .isEmpty();
}

}  // namespace

Store::Store() {
    open(DataDirectory::path());
}

Store::Store(const QString& directory) {
    open(directory);
}

Store::~Store() {
    close();
}

void Store::close() {
    // sqlite3_close refuses a connection that still has statements.
    for (sqlite3_stmt** stmt : {&insert_, &updateWaiting_, &update_, &reset_, &reinsert_, &count_,
                                &begin_, &commit_, &fetch_, &mark_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

sqlite3_stmt* Store::cached(sqlite3_stmt*& slot, const char* sql) {
    if (!slot && sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr) != SQLITE_OK) {
        sqlite3_finalize(slot);
        slot = nullptr;
    }
    return slot;
}

namespace {
// Ready for the next use: no read transaction left open, no value of this use left bound.
void rewind(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}
}  // namespace

void Store::open(const QString& directory, std::optional<qint64> idFloor) {
    configureSqlite();
    directory_ = directory;
    lastFileCheck_ = std::chrono::steady_clock::now();
    if (DataDirectory::ensureExists(directory) == DataDirectory::Folder::Foreign) {
        // Nothing goes into another user's folder: the sessions live in memory until the agent
        // ends (ensureExists has said so on standard error).
        path_ = QStringLiteral(":memory:");
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK)
            writeErr("Falha ao abrir SQLite em :memory:");
        exec(kCreateTable);
        exec(kIndexStart);
        exec(kIndexSynced);
        return;
    }
    path_ = directory + QStringLiteral("/corva.sqlite");
    const QByteArray nativePath = QFile::encodeName(path_);

    // Row ids go to the server, which keeps each session by its id. A database made anew
    // where the agent has run before (a file deleted by hand) starts above any id it can
    // have handed out: at the time in milliseconds, which no count of 3-second ticks since
    // an earlier file was made can reach.
    std::optional<qint64> seqFloor = idFloor;
    struct stat before {};
    if (::lstat(nativePath.constData(), &before) != 0 && hasRunHere(directory))
        seqFloor = std::max(seqFloor.value_or(0), QDateTime::currentMSecsSinceEpoch());

    setAsideUnsafeCompanions();
    const bool noHeader = lacksHeader(path_);
    if (!noHeader) {
        makeFilesPrivate();
        if (sqlite3_open_v2(nativePath.constData(), &db_, kOpenFlags, nullptr) != SQLITE_OK)
            writeErr("Falha ao abrir SQLite em " + path_.toUtf8());
        sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
    }

    if (noHeader || isDamage(probe(db_))) {
        sqlite3_close(db_);
        db_ = nullptr;
        const QString aside = setAside();
        if (!aside.isEmpty()) {
            writeErr("CorvaAgent: banco de dados danificado movido para " + aside.toUtf8() +
                     "; um novo foi criado");
            // Row ids go to the server; a fresh sequence must not hand out old ones again.
            const auto readable = highestIdIn(aside);
            seqFloor = std::max(seqFloor.value_or(0),
                                readable ? *readable : QDateTime::currentMSecsSinceEpoch());
        } else {
            writeErr("CorvaAgent: banco de dados danificado em " + path_.toUtf8() +
                     " não pôde ser movido");
        }
        makeFilesPrivate();
        if (sqlite3_open_v2(nativePath.constData(), &db_, kOpenFlags, nullptr) != SQLITE_OK)
            writeErr("Falha ao abrir SQLite em " + path_.toUtf8());
        sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
    }

    exec(kNewPageSize);
    exec("PRAGMA journal_mode=WAL;");
    // Crash-safe in WAL mode; the log reaches the disk at the durable points (see syncDue()).
    exec("PRAGMA synchronous=NORMAL;");
    exec(kCreateTable);
    exec(kIndexStart);
    exec(kIndexSynced);

    // Raised only: the ids of rows already in the file stay as they are.
    if (seqFloor && *seqFloor > 0 &&
        readInt64(db_, "SELECT seq FROM sqlite_sequence WHERE name='sessions';").value_or(0) <
            *seqFloor) {
        sqlite3_stmt* stmt = nullptr;
        const char* sql =
            readInt64(db_, "SELECT count(*) FROM sqlite_sequence WHERE name='sessions';")
                        .value_or(0) > 0
                ? "UPDATE sqlite_sequence SET seq=? WHERE name='sessions';"
                : "INSERT INTO sqlite_sequence(name, seq) VALUES('sessions', ?);";
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(stmt, 1, *seqFloor);
            sqlite3_step(stmt);
        }
        sqlite3_finalize(stmt);
    }
    struct stat st {};
    if (::stat(nativePath.constData(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    log_ = fileId(path_ + QStringLiteral("-wal"));
    shm_ = fileId(path_ + QStringLiteral("-shm"));
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

bool Store::checkFile() {
    lastFileCheck_ = std::chrono::steady_clock::now();
    if (!db_ || directory_.isEmpty() || path_ == QLatin1String(":memory:")) return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) == 0 && st.st_dev == device_ &&
        st.st_ino == inode_)
        return false;
    // Everything this connection handed out.
    const std::optional<qint64> floor = highestId(db_);
    // The old file is still open here, deleted or not: what the server does not have yet is
    // read from it before it goes.
    const QList<Unsynced> waiting = fetchUnsynced(std::numeric_limits<int>::max());
    // Closing would checkpoint into the old file and then delete its log by name, which may
    // be the new file's log by now.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
    // SQLite leaves the log of a file that has gone where it was, and would replay it into
    // whatever the path names now.
    for (const auto& [suffix, id] : {std::pair{"-wal", log_}, std::pair{"-shm", shm_}}) {
        const QString companion = path_ + QLatin1String(suffix);
        if (id && fileId(companion) == id) ::unlink(QFile::encodeName(companion).constData());
    }
    open(directory_, floor);
    const int carried = carryOver(waiting);
    QByteArray line = "CorvaAgent: o banco de dados " + path_.toUtf8() +
                      " foi apagado ou substituído; aberto de novo";
    const auto sessions = [](qsizetype n) {
        return QByteArray::number(n) +
               (n == 1 ? " sessão ainda não enviada" : " sessões ainda não enviadas");
    };
    if (carried > 0)
        line += "; " + sessions(carried) + (carried == 1 ? " passou" : " passaram") + " para ele";
    if (carried < waiting.size()) {
        const qsizetype lost = waiting.size() - carried;
        line += "; " + sessions(lost) +
                (lost == 1 ? " não pôde ser gravada" : " não puderam ser gravadas") + " nele";
    }
    writeErr(line);
    pendingKnown_.reset();
    ++pendingChanges_;
    requestSync();
    return true;
}

int Store::carryOver(const QList<Unsynced>& rows) {
    if (rows.isEmpty()) return 0;
    sqlite3_stmt* stmt = cached(reinsert_, kInsertWithId);
    if (!stmt) return 0;
    // All in one transaction: one commit, and none of them or all.
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (qsizetype i = 0; ok && i < rows.size(); ++i) {
        const Unsynced& u = rows[i];
        sqlite3_bind_int64(stmt, 1, u.id);
        sqlite3_bind_double(stmt, 2, u.start);
        sqlite3_bind_double(stmt, 3, u.end);
        bindText(stmt, 4, u.bundleID);
        bindText(stmt, 5, u.appName);
        bindText(stmt, 6, u.windowTitle);
        bindText(stmt, 7, u.category);
        bindText(stmt, 8, u.state);
        sqlite3_bind_double(stmt, 9, u.avgCPU);
        sqlite3_bind_double(stmt, 10, u.maxCPU);
        sqlite3_bind_double(stmt, 11, u.idleAtEnd);
        sqlite3_bind_int(stmt, 12, u.samples);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        rewind(stmt);
    }
    if (ok) ok = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    noteWrite(ok);
    if (!ok && sqlite3_get_autocommit(db_) == 0)
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    return ok ? int(rows.size()) : 0;
}

void Store::checkFileWhenDue() {
    if (std::chrono::steady_clock::now() - lastFileCheck_ >= kFileCheckInterval) checkFile();
}

void Store::makeFilesPrivate() {
    // SQLite creates the database 0644 and gives the log and shared-memory files the mode of
    // the database, so a database that exists 0600 before the open keeps all of them private.
    const QByteArray nativePath = QFile::encodeName(path_);
    const int fd = ::open(nativePath.constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        DataDirectory::makePrivate(path_ + QLatin1String(suffix));
}

// SQLite opens the log, shared-memory and journal files by name and follows a link: a link to
// another file would have it written over, a link it cannot open makes every write fail for the
// agent's life. Anything there but a plain file of the user's own, with no other name, goes.
void Store::setAsideUnsafeCompanions() {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString file = path_ + QLatin1String(suffix);
        const QByteArray native = QFile::encodeName(file);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1) continue;
        // Renamed, never opened: a link moves as the link, and a file with data stays readable.
        QString target = file + QStringLiteral(".unsafe-") + stamp;
        for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
            target =
                file + QStringLiteral(".unsafe-") + stamp + QLatin1Char('-') + QString::number(n);
        if (::rename(native.constData(), QFile::encodeName(target).constData()) == 0) {
            writeErr("CorvaAgent: " + file.toUtf8() +
                     " não era um arquivo comum do usuário; movido para " + target.toUtf8());
        } else {
            writeErr("CorvaAgent: " + file.toUtf8() +
                     " não é um arquivo comum do usuário e não pôde ser movido");
        }
    }
}

QString Store::setAside() {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path_ + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; QFile::exists(target); ++n)
        target =
            path_ + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path_, target)) return QString();
    // A journal left beside a fresh database would be replayed into it, so the companions go
    // with the file they belong to.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString from = path_ + QLatin1String(suffix);
        if (QFile::exists(from)) QFile::rename(from, target + QLatin1String(suffix));
    }
    return target;
}

// A full disk or a read-only file makes every tick's write fail; one line when writing stops
// working and one when it works again tell the story without repeating it every 3 seconds.
void Store::noteWrite(bool ok) {
    if (ok == writesFailing_) {
        if (ok)
            writeErr("CorvaAgent: gravação no banco de dados voltou a funcionar");
        else
            writeErr(QByteArray("SQLite: ") + (db_ ? sqlite3_errmsg(db_) : "sem conexão"));
    }
    writesFailing_ = !ok;
}

void Store::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && message) writeErr(QByteArray("SQLite: ") + message);
    sqlite3_free(message);
}

namespace {
// The row's eleven columns, from `first` on, in the order of kInsert.
void bindRow(sqlite3_stmt* stmt, int first, const SessionRow& row) {
    sqlite3_bind_double(stmt, first, row.startTS);
    sqlite3_bind_double(stmt, first + 1, row.endTS);
    bindText(stmt, first + 2, row.bundleID);
    bindText(stmt, first + 3, row.appName);
    bindText(stmt, first + 4, row.windowTitle);
    bindText(stmt, first + 5, toText(row.category));
    bindText(stmt, first + 6, toText(row.state));
    sqlite3_bind_double(stmt, first + 7, row.averageCPU());
    sqlite3_bind_double(stmt, first + 8, row.maxCPU);
    sqlite3_bind_double(stmt, first + 9, row.idleAtEnd);
    sqlite3_bind_int(stmt, first + 10, static_cast<int>(row.samples));
}
}  // namespace

qint64 Store::openSession(const SessionRow& row) {
    checkFileWhenDue();
    sqlite3_stmt* stmt = cached(insert_, kInsert);
    if (!stmt) return -1;
    bindRow(stmt, 1, row);
    const bool done = step(stmt) == SQLITE_DONE;
    const qint64 id = done ? sqlite3_last_insert_rowid(db_) : qint64(-1);
    noteWrite(done);
    rewind(stmt);
    if (done) oneMoreWaiting();
    return id;
}

namespace {
void bindGrowth(sqlite3_stmt* stmt, qint64 id, const SessionRow& row) {
    sqlite3_bind_double(stmt, 1, row.endTS);
    sqlite3_bind_double(stmt, 2, row.averageCPU());
    sqlite3_bind_double(stmt, 3, row.maxCPU);
    sqlite3_bind_double(stmt, 4, row.idleAtEnd);
    sqlite3_bind_int(stmt, 5, static_cast<int>(row.samples));
    sqlite3_bind_int64(stmt, 6, id);
}
}  // namespace

bool Store::updateSession(qint64 id, const SessionRow& row) {
    if (id < 1) return false;
    checkFileWhenDue();
    sqlite3_stmt* waiting = cached(updateWaiting_, kUpdateWaiting);
    sqlite3_stmt* begin = cached(begin_, "BEGIN IMMEDIATE;");
    sqlite3_stmt* commit = cached(commit_, "COMMIT;");
    sqlite3_stmt* reset = cached(reset_, kResetSynced);
    sqlite3_stmt* stmt = cached(update_, kUpdate);
    if (!waiting || !begin || !commit || !reset || !stmt) {
        noteWrite(false);
        return false;
    }
    // One durable point for both attempts: the log is synced after the one that wrote.
    const bool durable = syncDue();
    bindGrowth(waiting, id, row);
    bool ok = sqlite3_step(waiting) == SQLITE_DONE;
    const bool done = ok && sqlite3_changes(db_) > 0;
    bool reopened = false;
    if (ok && !done) {
        // Uploaded since (or gone): reset and update together, so that the row never holds
        // the new values while still marked as on the server.
        ok = sqlite3_step(begin) == SQLITE_DONE;
        if (ok) {
            sqlite3_bind_int64(reset, 1, id);
            ok = sqlite3_step(reset) == SQLITE_DONE;
            reopened = ok && sqlite3_changes(db_) > 0;
        }
        if (ok) {
            bindGrowth(stmt, id, row);
            ok = sqlite3_step(stmt) == SQLITE_DONE;
        }
        if (ok && sqlite3_changes(db_) == 0) {
            // Not in the file at all (it was replaced, or the row deleted): put back whole.
            sqlite3_stmt* put = cached(reinsert_, kInsertWithId);
            ok = put != nullptr;
            if (ok) {
                sqlite3_bind_int64(put, 1, id);
                bindRow(put, 2, row);
                ok = sqlite3_step(put) == SQLITE_DONE;
                reopened = ok;
                rewind(put);
            }
        }
        if (ok) ok = sqlite3_step(commit) == SQLITE_DONE;
    }
    // Said before the statements are rewound and rolled back, which replace the message.
    noteWrite(ok);
    rewind(waiting);
    if (!done)
        for (sqlite3_stmt* used : {begin, reset, stmt, commit}) rewind(used);
    if (!ok && sqlite3_get_autocommit(db_) == 0)
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
    endDurable(durable, ok);
    if (ok && reopened) oneMoreWaiting();
    // A failed transaction may or may not have reset the flag before it stopped.
    if (!ok) pendingKnown_.reset();
    return ok;
}

QList<Store::Unsynced> Store::fetchUnsynced(int limit) {
    QList<Unsynced> rows;
    sqlite3_stmt* stmt = cached(fetch_, kFetch);
    if (!stmt) return rows;
    sqlite3_bind_int(stmt, 1, limit);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Unsynced u;
        u.id = sqlite3_column_int64(stmt, 0);
        u.start = sqlite3_column_double(stmt, 1);
        u.end = sqlite3_column_double(stmt, 2);
        u.bundleID = columnText(stmt, 3);
        u.appName = columnText(stmt, 4);
        u.windowTitle = columnText(stmt, 5);
        u.category = columnText(stmt, 6);
        u.state = columnText(stmt, 7);
        u.avgCPU = sqlite3_column_double(stmt, 8);
        u.maxCPU = sqlite3_column_double(stmt, 9);
        u.idleAtEnd = sqlite3_column_double(stmt, 10);
        u.samples = sqlite3_column_int(stmt, 11);
        rows.append(std::move(u));
    }
    rewind(stmt);
    return rows;
}

QByteArray Store::markSyncedStatement(const QList<qint64>& ids) {
    if (ids.isEmpty()) return QByteArray();
    QByteArray sql("UPDATE sessions SET synced=1 WHERE id IN (");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) sql += ',';
        sql += QByteArray::number(ids[i]);
    }
    sql += ");";
    return sql;
}

void Store::markSynced(const QList<qint64>& ids) {
    if (ids.isEmpty()) return;
    exec(markSyncedStatement(ids).constData());
    ++pendingChanges_;
    pendingKnown_.reset();
}

bool Store::markSynced(const QList<Unsynced>& sent) {
    if (sent.isEmpty()) return true;
    sqlite3_stmt* stmt = cached(mark_, kMarkGuarded);
    sqlite3_stmt* begin = cached(begin_, "BEGIN IMMEDIATE;");
    sqlite3_stmt* commit = cached(commit_, "COMMIT;");
    if (!stmt || !begin || !commit) return false;
    // All the marks in one transaction or none: each on its own would meet a lock held by
    // another process once per row.
    bool ok = sqlite3_step(begin) == SQLITE_DONE;
    int marked = 0;
    for (qsizetype i = 0; ok && i < sent.size(); ++i) {
        const Unsynced& u = sent[i];
        sqlite3_bind_int64(stmt, 1, u.id);
        sqlite3_bind_double(stmt, 2, u.end);
        sqlite3_bind_int(stmt, 3, u.samples);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        if (ok) marked += sqlite3_changes(db_);
        rewind(stmt);
    }
    if (ok) ok = sqlite3_step(commit) == SQLITE_DONE;
    // Said before the statements are rewound and rolled back, which replace the message.
    noteWrite(ok);
    rewind(begin);
    rewind(commit);
    if (!ok) {
        // Nothing marked: the rows go up once more, which the server tolerates better than a
        // row that never goes up.
        if (sqlite3_get_autocommit(db_) == 0)
            sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        return false;
    }
    ++pendingChanges_;
    if (pendingKnown_) *pendingKnown_ -= marked;
    return true;
}

void Store::oneMoreWaiting() {
    ++pendingChanges_;
    if (pendingKnown_) ++*pendingKnown_;
}

void Store::requestSync() {
    syncRequested_ = true;
}

bool Store::syncDue() const {
    return syncRequested_ || lastSync_ == std::chrono::steady_clock::time_point{} ||
           std::chrono::steady_clock::now() - lastSync_ >= kSyncInterval;
}

// With synchronous=NORMAL a commit reaches the log but not the disk; a durable point syncs the
// whole log after its commit, and so every commit before it too. A power cut therefore loses at
// most what was written since the last durable point; a crash of the process loses nothing.
int Store::step(sqlite3_stmt* stmt) {
    const bool durable = syncDue();
    const int rc = sqlite3_step(stmt);
    endDurable(durable, rc == SQLITE_DONE);
    return rc;
}

void Store::endDurable(bool durable, bool written) {
    if (!durable || !written || !syncLog()) return;
    syncRequested_ = false;
    lastSync_ = std::chrono::steady_clock::now();
}

// The log holds every commit so far, so syncing it makes them all durable, as a commit made
// with synchronous=FULL would; but switching the safety level costs the recompilation of the
// pragma both ways at every durable point.
bool Store::syncLog() {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
        !log || !log->pMethods)
        return false;
    return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

std::optional<int> Store::countWaiting() {
    sqlite3_stmt* stmt = cached(count_, kCount);
    if (!stmt) return std::nullopt;
    std::optional<int> count;
    if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
    rewind(stmt);
    return count;
}

int Store::pendingCount() {
    return countWaiting().value_or(0);
}

int Store::pendingKnown() {
    // A count that could not be made is not kept: the next call tries again.
    if (!pendingKnown_) pendingKnown_ = countWaiting();
    return pendingKnown_.value_or(0);
}

}  // namespace corva
