// How the agent's requests treat what a server sends back beyond the reply itself: the size cap
// on sign-in, enrollment and identity answers, and which redirects are followed. Against the
// development server on 127.0.0.1, with a test certificate made here for its HTTPS side.
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "DevServerProcess.h"
#include "account/Endpoint.h"
#include "account/Network.h"
#include "model/AppModel.h"

using namespace corva;
using corva::test::DevServerProcess;

namespace {

// A CA and a server certificate for 127.0.0.1 and localhost, signed by it, in `dir`.
bool makeCertificates(const QString& dir) {
    const auto openssl = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start("openssl", args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    QFile ext(dir + "/ext.cnf");
    if (!ext.open(QIODevice::WriteOnly)) return false;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    ext.close();
    return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                    "/CN=Corva Test CA"}) &&
           openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
           openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"});
}

// Waits until `done` holds; the bound only keeps a broken build from hanging the suite.
template <typename F>
bool eventually(F done) {
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

}  // namespace

class TestServerReplies : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void endlessAnswerIsCutOffAtTheCap_data();
    void endlessAnswerIsCutOffAtTheCap();
    void redirects_data();
    void redirects();

  private:
    QTemporaryDir certs_;
    DevServerProcess server_;
    QString httpURL_;
    QString httpsURL_;
    QString apiKey_;
    QSslConfiguration original_;
};

void TestServerReplies::initTestCase() {
    QVERIFY(makeCertificates(certs_.path()));
    QVERIFY(server_.start({"--cert", certs_.filePath("server.pem"), "--key",
                           certs_.filePath("server.key"), "--https-port", "0"}));
    httpURL_ = server_.url();
    QVERIFY(httpURL_.startsWith("http://127.0.0.1:"));
    QVERIFY(eventually([&] { return server_.output().count('\n') >= 2; }));
    const QList<QByteArray> lines = server_.output().split('\n');
    QVERIFY(lines[1].startsWith("listening on https://127.0.0.1:"));
    httpsURL_ = QString::fromUtf8(lines[1].mid(13));
    apiKey_ = server_.enroll();
    QVERIFY(!apiKey_.isEmpty());
    // The test CA is trusted by this process only.
    original_ = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original_;
    trusting.addCaCertificates(certs_.filePath("ca.pem"));
    QSslConfiguration::setDefaultConfiguration(trusting);
}

void TestServerReplies::init() {
    QVERIFY(server_.control({}));
    QVERIFY(server_.control({{"reset_requests", true}}));
}

void TestServerReplies::cleanupTestCase() {
    QSslConfiguration::setDefaultConfiguration(original_);
}

void TestServerReplies::endlessAnswerIsCutOffAtTheCap_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("overTLS");
    for (const bool tls : {false, true}) {
        const char* over = tls ? "https" : "http";
        QTest::addRow("sign-in, chunked, %s", over) << "/auth/login" << true << tls;
        QTest::addRow("sign-in, until the close, %s", over) << "/auth/login" << false << tls;
        QTest::addRow("identity, chunked, %s", over) << "/v1/me" << true << tls;
        QTest::addRow("identity, until the close, %s", over) << "/v1/me" << false << tls;
    }
}

// A 200 whose body never ends and carries no length (chunked, or ended by the close): the cap must
// end it by itself. The request's time-out is switched off here, so nothing else could.
void TestServerReplies::endlessAnswerIsCutOffAtTheCap() {
    QFETCH(QString, path);
    QFETCH(bool, chunked);
    QFETCH(bool, overTLS);
    QVERIFY(server_.control({{"endpoint", path}, {"stream", true}, {"unframed", !chunked}}));
    const QUrl url((overTLS ? httpsURL_ : httpURL_) + path);
    QNetworkRequest request =
        path == "/v1/me" ? Endpoint::meRequest(url, apiKey_) : Endpoint::loginRequest(url);
    request.setTransferTimeout(0);
    std::unique_ptr<QNetworkReply> reply(
        path == "/v1/me"
            ? network().get(request)
            : network().post(request,
                             QJsonDocument(QJsonObject{{"email", corva::test::kEmail},
                                                       {"password", corva::test::kPassword}})
                                 .toJson(QJsonDocument::Compact)));
    Endpoint::limitBody(reply.get());
    qint64 received = 0;
    connect(reply.get(), &QNetworkReply::downloadProgress, this,
            [&received](qint64 n, qint64) { received = n; });
    QVERIFY(eventually([&] { return reply->isFinished(); }));
    QCOMPARE(Endpoint::httpStatus(reply.get()), 200);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!Endpoint::acceptedObject(reply.get()));
    QVERIFY2(received > Endpoint::kMaxReplyBytes, qPrintable(QString::number(received)));
}

void TestServerReplies::redirects_data() {
    QTest::addColumn<QString>("from");  // "http" or "https": where the agent's address points
    QTest::addColumn<QString>("to");    // the redirect's Location, {http}/{https} filled in
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("overTLS");  // where the followed request arrived
    QTest::newRow("http to https, same host") << "http"
                                              << "{https}" << true << true;
    QTest::newRow("same origin, http") << "http"
                                       << "{http}" << true << false;
    QTest::newRow("same origin, https") << "https"
                                        << "{https}" << true << true;
    QTest::newRow("https to http, same host") << "https"
                                              << "{http}" << false << false;
    QTest::newRow("http to https, other host name") << "http"
                                                    << "{https-localhost}" << false << false;
    QTest::newRow("http to http, other port") << "http"
                                              << "{http-other-port}" << false << false;
}

// Every request carries a secret: a redirect is followed only to the same origin, or to the
// same host with the scheme upgraded to https. Through the real sign-in and identity refresh.
void TestServerReplies::redirects() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, followed);
    QFETCH(bool, overTLS);
    const QString base = from == "https" ? httpsURL_ : httpURL_;
    QTcpServer unused;
    QVERIFY(unused.listen(QHostAddress::LocalHost, 0));
    const auto location = [&](const QString& path) {
        QString target = to;
        target.replace("{https-localhost}", QString(httpsURL_).replace("127.0.0.1", "localhost"));
        target.replace("{http-other-port}",
                       QStringLiteral("http://127.0.0.1:%1").arg(unused.serverPort()));
        target.replace("{https}", httpsURL_).replace("{http}", httpURL_);
        return target + path;
    };
    for (const char* path : {"/auth/login", "/v1/enroll-self", "/v1/me"}) {
        QVERIFY(server_.control(
            {{"endpoint", path}, {"status", 308}, {"location", location(path)}, {"times", 1}}));
    }
    QTemporaryDir home;
    AppModel model(home.path());
    model.setLanguage("en");
    std::optional<bool> ok;
    std::optional<QString> message;
    model.loginAndEnroll(base, corva::test::kEmail, corva::test::kPassword,
                         [&](bool r, std::optional<QString> m) {
                             ok = r;
                             message = m;
                         });
    QVERIFY(eventually([&] { return ok.has_value(); }));
    QCOMPARE(*ok, followed);
    if (!followed) {
        QCOMPARE(message.value_or(QString()), QStringLiteral("Incorrect e-mail or password."));
        // Only the redirect itself was asked for; the password went nowhere else.
        const QJsonArray logins = server_.requests("/auth/login");
        QVERIFY(!logins.isEmpty());
        for (const QJsonValue& r : logins) QCOMPARE(r["tls"].toBool(), from == "https");
        QVERIFY(server_.requests("/v1/enroll-self").isEmpty());
        QVERIFY(!unused.hasPendingConnections() && !unused.waitForNewConnection(0));
        return;
    }
    QCOMPARE(model.serverURL(), base);
    QVERIFY(eventually([&] { return model.serverReachable(); }));
    QVERIFY(model.connectedAs().startsWith(QString::fromUtf8(corva::test::kEmployee)));
    for (const char* path : {"/auth/login", "/v1/enroll-self", "/v1/me"}) {
        const QJsonArray seen = server_.requests(path);
        QVERIFY2(!seen.isEmpty(), path);
        QCOMPARE(seen.last()["tls"].toBool(), overTLS);
    }
}

QTEST_GUILESS_MAIN(TestServerReplies)
#include "tst_server_replies.moc"
