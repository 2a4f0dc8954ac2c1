// How the uploader's per-minute work grows with the database: pendingCount, the fetch of the
// oldest 500 unsynced rows and the upload document, on stores of 10^4, 10^5 and 10^6 rows of
// which the newest 1,000 wait for upload (the usual state: everything older went out).
// Also prints the size of a month of use (--month), written through the real Store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>

#include "capture/SessionRow.h"
#include "storage/Store.h"
#include "sync/Syncer.h"

namespace {

constexpr int kUnsynced = 1000;

// Fills the store's own file in one transaction: the Store has no bulk insert and a million
// autocommit inserts would take minutes.
void fill(const QString& file, int rows) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO sessions(start_ts,end_ts,bundle_id,app_name,window_title,"
                       "category,state,avg_cpu,max_cpu,idle_at_end,samples,synced) "
                       "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    static const char* apps[] = {"org.gnome.Terminal", "firefox-esr", "org.gimp.GIMP",
                                 "thunderbird"};
    for (int i = 0; i < rows; ++i) {
        const double t = 1.7e9 + i * 60.0;
        const QByteArray title = "Document " + QByteArray::number(i % 97) + " - Editor";
        sqlite3_bind_double(st, 1, t);
        sqlite3_bind_double(st, 2, t + 57);
        sqlite3_bind_text(st, 3, apps[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, apps[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, "work", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, "working", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 8, 12.5);
        sqlite3_bind_double(st, 9, 40);
        sqlite3_bind_double(st, 10, 1.5);
        sqlite3_bind_int(st, 11, 20);
        sqlite3_bind_int(st, 12, i < rows - kUnsynced ? 1 : 0);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<corva::Store> store;
};

// One fixture per size, built on first use and kept for the whole run.
corva::Store& storeWith(int rows) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[rows];
    if (!f) {
        f = std::make_unique<Fixture>();
        { corva::Store schema(f->dir.path()); }  // creates the table and indexes
        fill(f->dir.path() + "/corva.sqlite", rows);
        f->store = std::make_unique<corva::Store>(f->dir.path());
    }
    return *f->store;
}

void BM_pendingCount(benchmark::State& state) {
    corva::Store& store = storeWith(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(store.pendingCount());
}

void BM_fetchUnsynced500(benchmark::State& state) {
    corva::Store& store = storeWith(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(store.fetchUnsynced(500));
}

void BM_uploadDocument500(benchmark::State& state) {
    corva::Store& store = storeWith(int(state.range(0)));
    for (auto _ : state) {
        const auto rows = store.fetchUnsynced(500);
        benchmark::DoNotOptimize(corva::Syncer::document(rows));
    }
}

BENCHMARK(BM_pendingCount)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fetchUnsynced500)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_uploadDocument500)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// A month of use: one session a minute, 8 hours a day, 22 days, each opened and then updated
// with its final values, as the sampler does, through the real Store.
int month() {
    // The size does not depend on the file system; a memory one spares 21,000 disk syncs.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/corva-month-XXXXXX")
                                                : QDir::tempPath() + "/corva-month-XXXXXX");
    const int sessions = 60 * 8 * 22;
    {
        corva::Store store(dir.path());
        static const char* apps[][2] = {{"org.gnome.Terminal", "Terminal"},
                                        {"firefox-esr", "Firefox ESR"},
                                        {"org.gimp.GIMP", "GNU Image Manipulation Program"},
                                        {"thunderbird", "Thunderbird"}};
        for (int i = 0; i < sessions; ++i) {
            corva::SessionRow row;
            row.startTS = 1.7e9 + i * 60.0;
            row.endTS = row.startTS;
            row.bundleID = QString::fromLatin1(apps[i % 4][0]);
            row.appName = QString::fromLatin1(apps[i % 4][1]);
            row.windowTitle =
                QStringLiteral("Quarterly report %1.odt - LibreOffice Writer").arg(i % 50);
            row.category = corva::AppCategory::work;
            row.state = corva::ActivityState::working;
            row.samples = 1;
            row.sumCPU = row.maxCPU = 3;
            const qint64 id = store.openSession(row);
            row.endTS = row.startTS + 57;
            row.samples = 20;
            row.sumCPU = 20 * 4.5;
            row.maxCPU = 30;
            store.updateSession(id, row);
        }
    }
    qint64 bytes = 0;
    for (const QFileInfo& fi : QDir(dir.path()).entryInfoList(QDir::Files)) bytes += fi.size();
    std::printf("month_sessions=%d\nmonth_db_bytes=%lld\nmonth_db_mib=%.2f\n", sessions,
                static_cast<long long>(bytes), double(bytes) / (1024.0 * 1024.0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--month") return month();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
