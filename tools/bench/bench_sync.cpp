// The uploader's costs: building and serialising one 500-row ingest document, and draining a
// backlog of 20,000 rows against the development server on 127.0.0.1 with the tick interval
// shortened to 1 ms (the agent itself waits 60 s between batches).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "model/AppModel.h"
#include "storage/Store.h"
#include "sync/Syncer.h"

namespace {

corva::Store::Unsynced row(int i) {
    corva::Store::Unsynced u;
    u.id = i + 1;
    u.start = 1'700'000'000.125 + i * 30;
    u.end = u.start + 29.75;
    u.bundleID = QStringLiteral("org.example.editor");
    u.appName = QStringLiteral("Editor");
    u.windowTitle = QStringLiteral("Relatório trimestral \"final\" (%1) — Editor").arg(i);
    u.category = QStringLiteral("work");
    u.state = QStringLiteral("working");
    u.avgCPU = 12.5;
    u.maxCPU = 48.25;
    u.idleAtEnd = 2.0;
    u.samples = 10;
    return u;
}

void BM_IngestDocument500(benchmark::State& state) {
    QList<corva::Store::Unsynced> rows;
    for (int i = 0; i < 500; ++i) rows.append(row(i));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray doc = corva::Syncer::document(rows);
        bytes = doc.size();
        benchmark::DoNotOptimize(doc.constData());
    }
    state.counters["doc_bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_IngestDocument500)->Unit(benchmark::kMicrosecond);

// One blocking request of the benchmark's own, to enroll.
QJsonObject call(QNetworkAccessManager& nam, const QUrl& url, const QJsonObject& body,
                 const QByteArray& token = {}) {
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    if (!token.isEmpty()) request.setRawHeader("X-Auth-Token", token);
    std::unique_ptr<QNetworkReply> reply(
        nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

void BM_DrainBacklog20000(benchmark::State& state) {
    constexpr int kRows = 20000;
    QTemporaryDir dir;
    QFile accounts(dir.filePath("accounts.json"));
    accounts.open(QIODevice::WriteOnly);
    accounts.write(R"({"accounts":[{"email":"b@example.com","password":"pw","employee_name":"B"}],)"
                   R"("pbkdf2_iterations":1000})");
    accounts.close();
    QProcess server;
    server.start(QStringLiteral(CORVA_DEVSERVER), {"--port", "0", "--accounts", accounts.fileName(),
                                                   "--db", dir.filePath("server.sqlite")});
    QByteArray first;
    while (!first.contains('\n') && server.waitForReadyRead(10000)) {
        first += server.readAllStandardOutput();
    }
    if (!first.startsWith("listening on ")) {
        state.SkipWithError("the development server did not start");
        return;
    }
    const QString base = QString::fromUtf8(first.mid(13, first.indexOf('\n') - 13));
    QNetworkAccessManager nam;
    const QByteArray token = call(nam, QUrl(base + "/auth/login"),
                                  {{"email", "b@example.com"}, {"password", "pw"}})["token"]
                                 .toString()
                                 .toUtf8();

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir agentDir;
        auto store = std::make_unique<corva::Store>(agentDir.path());
        corva::AppModel model(agentDir.path());
        model.setServerURL(base);
        model.setApiKey(call(nam, QUrl(base + "/v1/enroll-self"),
                             {{"machine_uid", "BENCH"}, {"machine_name", "bench"}},
                             token)["api_key"]
                            .toString());
        corva::SessionRow r;
        r.bundleID = QStringLiteral("org.example.editor");
        r.appName = QStringLiteral("Editor");
        r.category = corva::AppCategory::work;
        r.state = corva::ActivityState::working;
        r.samples = 10;
        r.sumCPU = 125;
        for (int i = 0; i < kRows; ++i) {
            r.startTS = 1'700'000'000.0 + i * 30;
            r.endTS = r.startTS + 29;
            r.windowTitle = QStringLiteral("Document %1").arg(i);
            store->openSession(r);
        }
        corva::Syncer syncer(*store, model);
        syncer.setIntervalMs(1);
        QEventLoop loop;
        int uploads = 0;
        QObject::connect(&syncer, &corva::Syncer::uploadFinished, &loop, [&](bool ok) {
            ++uploads;
            if (!ok || model.pending() == 0) loop.quit();
        });
        state.ResumeTiming();

        syncer.start();
        loop.exec();

        state.PauseTiming();
        state.counters["uploads"] = uploads;
        state.counters["left"] = store->pendingCount();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    server.terminate();
    server.waitForFinished(5000);
}
BENCHMARK(BM_DrainBacklog20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // One line per batch would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
