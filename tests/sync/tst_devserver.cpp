// The development server itself: what it refuses, and that keys stay per machine.
#include <QTcpSocket>
#include <QtTest>

#include "DevServerProcess.h"

using corva::test::DevServerProcess;

namespace {

QJsonObject session(qint64 id) {
    return {{"client_id", id}, {"start", 1.5},        {"end", 2.5},         {"bundle_id", "b"},
            {"app_name", "a"}, {"window_title", "t"}, {"category", "work"}, {"state", "idle"},
            {"avg_cpu", 0.5},  {"max_cpu", 1},        {"idle_at_end", 0},   {"samples", 1}};
}

QByteArray raw(const QString& url, const QByteArray& bytes) {
    const QUrl u(url);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(u.port()));
    if (!socket.waitForConnected(5000)) return {};
    socket.write(bytes);
    QByteArray answer;
    while (socket.waitForReadyRead(3000)) answer += socket.readAll();
    return answer;
}

}  // namespace

class TestDevServer : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY(server_.start()); }
    void invalidDocumentsAreRefused_data();
    void invalidDocumentsAreRefused();
    void repeatedUploadsDoNotDuplicate();
    void reEnrollingReplacesTheKey();
    void brokenRequests_data();
    void brokenRequests();
    void controlNeedsTheFlag();

  private:
    DevServerProcess server_;
};

void TestDevServer::invalidDocumentsAreRefused_data() {
    QTest::addColumn<QJsonObject>("document");
    QJsonObject noTitle = session(1);
    noTitle.remove("window_title");
    QJsonObject fractionalId = session(1);
    fractionalId["client_id"] = 1.5;
    QJsonObject textSamples = session(1);
    textSamples["samples"] = "1";
    QTest::newRow("no sessions") << QJsonObject{{"rows", QJsonArray{}}};
    QTest::newRow("sessions not an array") << QJsonObject{{"sessions", session(1)}};
    QTest::newRow("member missing") << QJsonObject{{"sessions", QJsonArray{session(1), noTitle}}};
    QTest::newRow("fractional id") << QJsonObject{{"sessions", QJsonArray{fractionalId}}};
    QTest::newRow("samples as text") << QJsonObject{{"sessions", QJsonArray{textSamples}}};
}

void TestDevServer::invalidDocumentsAreRefused() {
    QFETCH(QJsonObject, document);
    const QString key = server_.enroll("INVALID");
    const auto [status, body] =
        server_.call("POST", "/v1/ingest", document, {{"Authorization", "Bearer " + key.toUtf8()}});
    QCOMPARE(status, 400);
    for (const QJsonValue& s : server_.sessions()) QVERIFY(s["machine_uid"] != "INVALID");
}

void TestDevServer::repeatedUploadsDoNotDuplicate() {
    const QByteArray auth = "Bearer " + server_.enroll("REPEAT").toUtf8();
    QJsonObject changed = session(2);
    changed["samples"] = 7;
    QCOMPARE(server_
                 .call("POST", "/v1/ingest", {{"sessions", QJsonArray{session(1), session(2)}}},
                       {{"Authorization", auth}})
                 .first,
             200);
    QCOMPARE(server_
                 .call("POST", "/v1/ingest", {{"sessions", QJsonArray{changed}}},
                       {{"Authorization", auth}})
                 .first,
             200);
    QJsonArray mine;
    for (const QJsonValue& s : server_.sessions()) {
        if (s["machine_uid"] == "REPEAT") mine.append(s);
    }
    QCOMPARE(mine.size(), 2);
    QCOMPARE(mine[1].toObject()["samples"].toInt(), 7);
}

void TestDevServer::reEnrollingReplacesTheKey() {
    const QString first = server_.enroll("SAME");
    const QString second = server_.enroll("SAME");
    QVERIFY(!first.isEmpty() && first != second);
    QCOMPARE(
        server_.call("GET", "/v1/me", {}, {{"Authorization", "Bearer " + first.toUtf8()}}).first,
        401);
    QCOMPARE(
        server_.call("GET", "/v1/me", {}, {{"Authorization", "Bearer " + second.toUtf8()}}).first,
        200);
    QCOMPARE(server_
                 .call("POST", "/v1/enroll-self", {{"machine_uid", "X"}, {"machine_name", "x"}},
                       {{"X-Auth-Token", "forged"}})
                 .first,
             401);
    const QByteArray out = server_.output();
    QVERIFY(!out.contains(first.toUtf8()));
    QVERIFY(!out.contains(second.toUtf8()));
    QVERIFY(!out.contains(corva::test::kPassword));
}

void TestDevServer::brokenRequests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("garbage") << QByteArray("hello\r\n\r\n") << QByteArray(" 400 ");
    QTest::newRow("bad length") << QByteArray(
                                       "POST /v1/ingest HTTP/1.1\r\nContent-Length: -4\r\n\r\n")
                                << QByteArray(" 400 ");
    QTest::newRow("huge header") << "GET /v1/me HTTP/1.1\r\nX: " + QByteArray(70000, 'a') +
                                        "\r\n\r\n"
                                 << QByteArray(" 413 ");
    QTest::newRow("huge body announced")
        << QByteArray("POST /v1/ingest HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n")
        << QByteArray(" 413 ");
    QTest::newRow("unknown path") << QByteArray("GET /nope HTTP/1.1\r\nConnection: close\r\n\r\n")
                                  << QByteArray(" 404 ");
    QTest::newRow("wrong method") << QByteArray(
                                         "GET /v1/ingest HTTP/1.1\r\nConnection: close\r\n\r\n")
                                  << QByteArray(" 405 ");
}

void TestDevServer::brokenRequests() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    const QByteArray answer = raw(server_.url(), request);
    QVERIFY2(answer.startsWith("HTTP/1.1" + status), answer.left(80).constData());
}

void TestDevServer::controlNeedsTheFlag() {
    DevServerProcess plain;
    plain.setControlEndpoints(false);
    QVERIFY2(plain.start(), qPrintable(plain.error()));
    QVERIFY(plain.url().startsWith("http://127.0.0.1:"));
    const QByteArray answer = raw(plain.url(),
                                  "POST /_control HTTP/1.1\r\nContent-Length: "
                                  "2\r\nConnection: close\r\n\r\n{}");
    QVERIFY(answer.startsWith("HTTP/1.1 404 "));
}

QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"
