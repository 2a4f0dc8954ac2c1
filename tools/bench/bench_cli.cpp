// `corva-agent status` and `corva-agent today` on the database of a simulated year (365 days
// of 9 hours, a session every 72 s on average: 164,250 rows, today's last 200 not uploaded):
// the commands' own work in this process, and the whole program as a user runs it (start-up
// of the process and of Qt included). Printed, never asserted; both should stay well under
// 100 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "cli/StatusCommand.h"
#include "cli/TodayCommand.h"
#include "model/AppModel.h"
#include "storage/Store.h"

namespace {

constexpr int kDays = 365;
constexpr int kSessionsPerDay = 450;  // 9 hours, 72 s apart
constexpr int kUnsynced = 200;

struct Year {
    QTemporaryDir home;
    QString data() const { return home.path() + QStringLiteral("/data/CorvaAgent"); }
    QString db() const { return data() + QStringLiteral("/corva.sqlite"); }

    Year() {
        { corva::Store schema(data()); }
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(this->db()).constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO sessions(start_ts,end_ts,bundle_id,app_name,window_title,"
                           "category,state,avg_cpu,max_cpu,idle_at_end,samples,synced) "
                           "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        static const char* apps[][2] = {{"org.gimp.GIMP", "GIMP"},
                                        {"firefox-esr", "Firefox"},
                                        {"thunderbird", "Thunderbird"},
                                        {"org.gnome.Terminal", "Terminal"}};
        static const char* states[] = {"working", "offtask", "communication",
                                       "working", "idle",    "locked"};
        const QDate today = QDate::currentDate();
        const int total = kDays * kSessionsPerDay;
        int n = 0;
        for (int d = kDays - 1; d >= 0; --d) {
            const double morning =
                double(today.addDays(-d).startOfDay().toSecsSinceEpoch()) + 8 * 3600;
            for (int i = 0; i < kSessionsPerDay; ++i, ++n) {
                const double start = morning + i * 72.0;
                const auto& app = apps[n % 4];
                const QByteArray title = "Document " + QByteArray::number(n % 97) + " - Editor";
                sqlite3_bind_double(st, 1, start);
                sqlite3_bind_double(st, 2, start + 60.0 + (n % 11));
                sqlite3_bind_text(st, 3, app[0], -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 4, app[1], -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 5, title.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 6, "work", -1, SQLITE_STATIC);
                sqlite3_bind_text(st, 7, states[n % 6], -1, SQLITE_STATIC);
                sqlite3_bind_double(st, 8, 3.5);
                sqlite3_bind_double(st, 9, 12.0);
                sqlite3_bind_double(st, 10, 1.0);
                sqlite3_bind_int(st, 11, 20);
                sqlite3_bind_int(st, 12, n < total - kUnsynced ? 1 : 0);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

Year& year() {
    static Year y;
    return y;
}

void BM_StatusInProcess(benchmark::State& state) {
    Year& y = year();
    for (auto _ : state) {
        corva::AppModel model(y.data());
        model.load();
        const auto r = corva::StatusCommand::collect(model, y.data(), false);
        benchmark::DoNotOptimize(corva::StatusCommand::text(r));
    }
}
BENCHMARK(BM_StatusInProcess)->Unit(benchmark::kMillisecond);

void BM_TodayInProcess(benchmark::State& state) {
    Year& y = year();
    for (auto _ : state) {
        const auto r = corva::TodayCommand::collect(y.db(), QDate::currentDate());
        benchmark::DoNotOptimize(corva::TodayCommand::text(r));
        if (r.sessions != kSessionsPerDay) state.SkipWithError("not one day of sessions");
    }
}
BENCHMARK(BM_TodayInProcess)->Unit(benchmark::kMillisecond);

// The program as a user runs it: wall time from exec to exit.
void runProgram(benchmark::State& state, const QStringList& args) {
    Year& y = year();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", y.home.path());
    env.insert("XDG_DATA_HOME", y.home.path() + QStringLiteral("/data"));
    env.insert("XDG_RUNTIME_DIR", y.home.path());
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(CORVA_AGENT), args);
        p.waitForFinished(10000);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (p.exitStatus() != QProcess::NormalExit || p.readAllStandardOutput().isEmpty())
            state.SkipWithError("the program failed");
    }
}

void BM_StatusProgram(benchmark::State& state) {
    runProgram(state, {"status"});
}
BENCHMARK(BM_StatusProgram)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TodayProgram(benchmark::State& state) {
    runProgram(state, {"today"});
}
BENCHMARK(BM_TodayProgram)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("database of a simulated year: %d sessions, %.1f MiB\n", kDays * kSessionsPerDay,
                double(QFileInfo(year().db()).size()) / (1024.0 * 1024.0));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
