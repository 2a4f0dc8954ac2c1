#include "DevDatabase.h"

#include <sqlite3.h>

namespace corva::devserver {

namespace {

// Prepared statement that finalizes itself.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    void text(int pos, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(stmt_, pos, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void blob(int pos, const QByteArray& value) {
        sqlite3_bind_blob(stmt_, pos, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    QString columnText(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)) : QString();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

DevDatabase::~DevDatabase() {
    sqlite3_close(db_);
}

bool DevDatabase::open(const QString& path, QString* error) {
    if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    const bool ok = exec("PRAGMA journal_mode=WAL;") &&
                    exec(
                        "CREATE TABLE IF NOT EXISTS machines ("
                        " uid TEXT PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT NULL,"
                        " key_hash BLOB NOT NULL UNIQUE);") &&
                    exec(
                        "CREATE TABLE IF NOT EXISTS sessions ("
                        " machine_uid TEXT NOT NULL, client_id INTEGER NOT NULL,"
                        " start REAL NOT NULL, end REAL NOT NULL, bundle_id TEXT NOT NULL,"
                        " app_name TEXT NOT NULL, window_title TEXT NOT NULL,"
                        " category TEXT NOT NULL, state TEXT NOT NULL, avg_cpu REAL NOT NULL,"
                        " max_cpu REAL NOT NULL, idle_at_end REAL NOT NULL,"
                        " samples INTEGER NOT NULL, PRIMARY KEY (machine_uid, client_id));");
    if (!ok) *error = QString::fromUtf8(sqlite3_errmsg(db_));
    return ok;
}

bool DevDatabase::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool DevDatabase::enroll(const Machine& machine, const QByteArray& keyHash) {
    Statement st(db_,
                 "INSERT INTO machines(uid,name,email,key_hash) VALUES(?,?,?,?) "
                 "ON CONFLICT(uid) DO UPDATE SET name=excluded.name, email=excluded.email, "
                 "key_hash=excluded.key_hash;");
    if (!st) return false;
    st.text(1, machine.uid);
    st.text(2, machine.name);
    st.text(3, machine.email);
    st.blob(4, keyHash);
    return sqlite3_step(st.get()) == SQLITE_DONE;
}

std::optional<DevDatabase::Machine> DevDatabase::machineForKey(const QByteArray& keyHash) {
    Statement st(db_, "SELECT uid,name,email FROM machines WHERE key_hash=?;");
    if (!st) return std::nullopt;
    st.blob(1, keyHash);
    if (sqlite3_step(st.get()) != SQLITE_ROW) return std::nullopt;
    return Machine{st.columnText(0), st.columnText(1), st.columnText(2)};
}

bool DevDatabase::ingest(const QString& machineUID, const QJsonArray& sessions) {
    if (!exec("BEGIN IMMEDIATE;")) return false;
    Statement st(db_,
                 "INSERT INTO sessions(machine_uid,client_id,start,end,bundle_id,app_name,"
                 "window_title,category,state,avg_cpu,max_cpu,idle_at_end,samples) "
                 "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?) "
                 "ON CONFLICT(machine_uid,client_id) DO UPDATE SET start=excluded.start,"
                 "end=excluded.end,bundle_id=excluded.bundle_id,app_name=excluded.app_name,"
                 "window_title=excluded.window_title,category=excluded.category,"
                 "state=excluded.state,avg_cpu=excluded.avg_cpu,max_cpu=excluded.max_cpu,"
                 "idle_at_end=excluded.idle_at_end,samples=excluded.samples;");
    bool ok = bool(st);
    for (qsizetype i = 0; ok && i < sessions.size(); ++i) {
        const QJsonObject s = sessions[i].toObject();
        sqlite3_reset(st.get());
        st.text(1, machineUID);
        sqlite3_bind_int64(st.get(), 2, s["client_id"].toInteger());
        sqlite3_bind_double(st.get(), 3, s["start"].toDouble());
        sqlite3_bind_double(st.get(), 4, s["end"].toDouble());
        st.text(5, s["bundle_id"].toString());
        st.text(6, s["app_name"].toString());
        st.text(7, s["window_title"].toString());
        st.text(8, s["category"].toString());
        st.text(9, s["state"].toString());
        sqlite3_bind_double(st.get(), 10, s["avg_cpu"].toDouble());
        sqlite3_bind_double(st.get(), 11, s["max_cpu"].toDouble());
        sqlite3_bind_double(st.get(), 12, s["idle_at_end"].toDouble());
        sqlite3_bind_int64(st.get(), 13, s["samples"].toInteger());
        ok = sqlite3_step(st.get()) == SQLITE_DONE;
    }
    if (!exec(ok ? "COMMIT;" : "ROLLBACK;")) {
        exec("ROLLBACK;");
        return false;
    }
    return ok;
}

QJsonArray DevDatabase::sessions() {
    QJsonArray out;
    Statement st(db_,
                 "SELECT machine_uid,client_id,start,end,bundle_id,app_name,window_title,"
                 "category,state,avg_cpu,max_cpu,idle_at_end,samples FROM sessions "
                 "ORDER BY machine_uid, client_id;");
    if (!st) return out;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        sqlite3_stmt* s = st.get();
        out.append(QJsonObject{{"machine_uid", st.columnText(0)},
                               {"client_id", sqlite3_column_int64(s, 1)},
                               {"start", sqlite3_column_double(s, 2)},
                               {"end", sqlite3_column_double(s, 3)},
                               {"bundle_id", st.columnText(4)},
                               {"app_name", st.columnText(5)},
                               {"window_title", st.columnText(6)},
                               {"category", st.columnText(7)},
                               {"state", st.columnText(8)},
                               {"avg_cpu", sqlite3_column_double(s, 9)},
                               {"max_cpu", sqlite3_column_double(s, 10)},
                               {"idle_at_end", sqlite3_column_double(s, 11)},
                               {"samples", sqlite3_column_int64(s, 12)}});
    }
    return out;
}

}  // namespace corva::devserver
