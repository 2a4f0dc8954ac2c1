// A hostile or broken server: replies of many megabytes (announced or chunked), deeply nested
// JSON and garbage, to each of the agent's four requests. Every one ends in the neutral
// outcome (no sign-in, no identity; an upload counts by its status alone) and the agent stops
// reading a huge reply long before its end, so it cannot be made to hold it in memory.
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "E2e.h"
#include "TempHome.h"
#include "storage/Store.h"
#include "sync/Syncer.h"

using namespace corva::e2e;

namespace {

constexpr qint64 kHuge = 256 * 1024 * 1024;
// Past the agent's limit, only what the socket buffers took meanwhile may have left: 5-8 MiB
// on loopback, against the 17-20 MiB a throttled check let through.
constexpr qint64 kMaxSentBeforeStop = 12 * 1024 * 1024;

enum class Body { hugeAnnounced, hugeChunked, deepArray, deepObject, garbage };

// Answers every request on `hostilePath` with the chosen body and status 200, every other
// request with a small, valid answer.
class HostileServer : public QTcpServer {
  public:
    QByteArray hostilePath;
    Body body = Body::garbage;
    qint64 hostileBytesSent = 0;  // bytes of the hostile answer that left this side
    bool hostileClosedByPeer = false;

    HostileServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray path = buffer->split(' ').value(1);
                    buffer->clear();
                    answer(s, path);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

  private:
    static QByteArray head(const QByteArray& extra) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extra + "\r\n";
    }
    void answer(QTcpSocket* s, const QByteArray& path) {
        if (path != hostilePath) {
            const QByteArray ok = R"({"token":"t","api_key":"k","employee_name":"E",)"
                                  R"("machine_name":"M"})";
            s->write(head("Content-Length: " + QByteArray::number(ok.size()) + "\r\n") + ok);
            return;
        }
        switch (body) {
            case Body::hugeAnnounced:
            case Body::hugeChunked:
                stream(s, body == Body::hugeChunked);
                return;
            case Body::deepArray:
                return fixed(s, QByteArray(400000, '[') + QByteArray(400000, ']'));
            case Body::deepObject: {
                QByteArray b;
                for (int i = 0; i < 60000; ++i) b += "{\"token\":";
                b += "\"t\"" + QByteArray(60000, '}');
                return fixed(s, b);
            }
            case Body::garbage:
                return fixed(s, "{\"token\": \"t\", \"api_key\": \"k\"\xff\xfe");
        }
    }
    void fixed(QTcpSocket* s, const QByteArray& b) {
        s->write(head("Content-Length: " + QByteArray::number(b.size()) + "\r\n") + b);
    }
    // A valid-looking JSON string that never ends within kHuge bytes, written only as fast as
    // the peer reads it and at most at the pace of a fast link (128 KiB a millisecond). The
    // server shares this thread with the agent code under test: writing on every bytesWritten
    // would keep the event loop busy with the server and say nothing about the agent.
    void stream(QTcpSocket* s, bool chunked) {
        s->write(head(chunked ? "Transfer-Encoding: chunked\r\n"
                              : "Content-Length: " + QByteArray::number(kHuge) + "\r\n"));
        auto* left = new qint64(kHuge);
        connect(s, &QObject::destroyed, [left] { delete left; });
        auto more = [s, left, chunked] {
            qint64 budget = 128 * 1024;
            while (*left > 0 && budget > 0 && s->bytesToWrite() < 256 * 1024) {
                QByteArray piece(qMin<qint64>(*left, 64 * 1024), 'a');
                if (*left == kHuge) piece.replace(0, 10, "{\"token\":\"");
                *left -= piece.size();
                budget -= piece.size();
                if (chunked) piece = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
                s->write(piece);
            }
        };
        connect(s, &QTcpSocket::bytesWritten, s, [this](qint64 n) { hostileBytesSent += n; });
        auto* pace = new QTimer(s);
        connect(pace, &QTimer::timeout, s, more);
        pace->start(1);
        connect(s, &QTcpSocket::disconnected, this, [this] { hostileClosedByPeer = true; });
        more();
    }
};

}  // namespace

class TestHostileReplies : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void neutralOutcome_data();
    void neutralOutcome();

  private:
    std::unique_ptr<corva::test::TempHome> home_;
};

void TestHostileReplies::init() {
    home_ = std::make_unique<corva::test::TempHome>();
}

void TestHostileReplies::neutralOutcome_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Body>("body");
    const struct {
        const char* name;
        Body body;
    } bodies[] = {{"256 MiB announced", Body::hugeAnnounced},
                  {"256 MiB chunked", Body::hugeChunked},
                  {"array nested 400000 deep", Body::deepArray},
                  {"object nested 60000 deep", Body::deepObject},
                  {"invalid UTF-8 and cut short", Body::garbage}};
    for (const char* path : {"/auth/login", "/v1/enroll-self", "/v1/me", "/v1/ingest"}) {
        for (const auto& b : bodies) {
            QTest::addRow("%s, %s", path, b.name) << QByteArray(path) << b.body;
        }
    }
}

void TestHostileReplies::neutralOutcome() {
    QFETCH(QByteArray, path);
    QFETCH(Body, body);
    HostileServer server;
    server.hostilePath = path;
    server.body = body;
    corva::AppModel model(home_->agentDir());
    model.setLanguage(QStringLiteral("en"));

    if (path == "/auth/login" || path == "/v1/enroll-self") {
        std::optional<bool> ok;
        model.loginAndEnroll(server.url(), QString::fromLatin1(kEmail),
                             QString::fromLatin1(kPassword),
                             [&ok](bool r, std::optional<QString>) { ok = r; });
        QVERIFY(waitFor([&] { return ok.has_value(); }, 20000));
        QCOMPARE(*ok, false);
        QVERIFY(!model.configured());
    } else if (path == "/v1/me") {
        model.setServerURL(server.url());
        model.setApiKey(QStringLiteral("k"));
        model.setConnectedAs(QStringLiteral("before"));
        model.setServerReachable(true);
        model.refreshIdentity();
        QVERIFY(waitFor([&] { return !model.serverReachable(); }, 20000));
        QCOMPARE(model.connectedAs(), QStringLiteral("before"));
        QVERIFY(!model.hasPasscode());
    } else {
        model.setServerURL(server.url());
        model.setApiKey(QStringLiteral("k"));
        corva::Store store(home_->agentDir());
        corva::SessionRow row;
        row.startTS = row.endTS = 1.7e9;
        row.bundleID = row.appName = QStringLiteral("x");
        row.samples = 1;
        QVERIFY(store.openSession(row) > 0);
        corva::Syncer syncer(store, model);
        QSignalSpy done(&syncer, &corva::Syncer::uploadFinished);
        const bool huge = body == Body::hugeAnnounced || body == Body::hugeChunked;
        syncer.tick();
        QVERIFY(syncer.inFlight());
        QVERIFY(done.wait(30000));
        QVERIFY(!syncer.inFlight());
        // The ingest answer's body means nothing: its 200 is the acceptance, however long or
        // broken what follows, and the rest is dropped rather than waited for.
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QCOMPARE(store.pendingCount(), 0);
        if (!huge) return;
    }
    if (body == Body::hugeAnnounced || body == Body::hugeChunked) {
        QVERIFY(waitFor([&] { return server.hostileClosedByPeer; }, 10000));
        // The agent stops reading at its limit (1 MiB; the ingest answer at its headers); what
        // the kernel buffers held on both sides meanwhile stays in the low megabytes.
        QVERIFY2(server.hostileBytesSent < kMaxSentBeforeStop,
                 qPrintable(QString::number(server.hostileBytesSent)));
    }
}

QTEST_GUILESS_MAIN(TestHostileReplies)
#include "tst_hostile_replies.moc"
