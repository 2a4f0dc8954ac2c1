// Cost of the store's hot paths: one sampler tick (an update, or an update and an insert when
// the session changes) and the uploader's count and fetch against a large, mostly synced table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "capture/Sampler.h"
#include "storage/Store.h"

using namespace corva;

namespace {

class FixedWindow : public ActiveWindow {
  public:
    Info info{QStringLiteral("com.adobe.photoshop"), QStringLiteral("Photoshop"), 42,
              QStringLiteral("photo.psd (RGB/8) — 6000 × 4000")};
    std::optional<Info> current() override { return info; }
};

class FixedIdle : public IdleMonitor {
  public:
    double idleSeconds() override { return 1.0; }
    bool screenLocked() override { return false; }
};

class GrowingTimes : public ProcessTimes {
  public:
    quint64 nanos = 0;
    std::optional<quint64> cpuNanos(qint32) override { return nanos += 300'000'000; }
};

void tick(benchmark::State& state, bool changeKey) {
    QTemporaryDir dir;
    Store store(dir.path());
    FixedWindow window;
    FixedIdle idle;
    GrowingTimes times;
    double now = 1'700'000'000.0;
    Sampler sampler(store, 3.0, {window, idle, times}, [&] { return now; });
    const QString titles[2] = {QStringLiteral("a.psd"), QStringLiteral("b.psd")};
    int n = 0;
    sampler.tick();
    for (auto _ : state) {
        // Stays well inside one 600 s session unless the key changes.
        now += 0.001;
        if (changeKey) window.info.windowTitle = titles[++n & 1];
        sampler.tick();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TickUpdate(benchmark::State& state) {
    tick(state, false);
}
void BM_TickInsert(benchmark::State& state) {
    tick(state, true);
}

// One million rows, the last thousand waiting for upload; built once in one transaction.
struct BigStore {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;

    BigStore() {
        { Store create(dir.path()); }
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("corva.sqlite"))).constData(),
                     &db);
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO sessions(start_ts,end_ts,bundle_id,app_name,window_title,"
                           "category,state,avg_cpu,max_cpu,idle_at_end,samples,synced) VALUES "
                           "(?,?,'com.adobe.photoshop','Photoshop',?,'work','working',12.5,40,"
                           "1.5,200,?);",
                           -1, &st, nullptr);
        constexpr int kRows = 1'000'000;
        constexpr int kWaiting = 1'000;
        for (int i = 0; i < kRows; ++i) {
            const double t = 1'600'000'000.0 + i * 600.0;
            const QByteArray title = "photo-" + QByteArray::number(i % 5000) + ".psd";
            sqlite3_bind_double(st, 1, t);
            sqlite3_bind_double(st, 2, t + 597);
            sqlite3_bind_text(st, 3, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 4, i < kRows - kWaiting ? 1 : 0);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        store = std::make_unique<Store>(dir.path());
    }
};

BigStore& bigStore() {
    static BigStore big;
    return big;
}

void BM_PendingCount(benchmark::State& state) {
    Store& store = *bigStore().store;
    for (auto _ : state) benchmark::DoNotOptimize(store.pendingCount());
    state.counters["pending"] = store.pendingCount();
}

void BM_FetchUnsynced500(benchmark::State& state) {
    Store& store = *bigStore().store;
    for (auto _ : state) {
        auto rows = store.fetchUnsynced(500);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(store.fetchUnsynced(500).size());
}

}  // namespace

BENCHMARK(BM_TickUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PendingCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FetchUnsynced500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
