// Sign-in, enrollment, identity refresh and disconnect against the development server.
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "DevServerProcess.h"
#include "account/Identity.h"
#include "account/Network.h"
#include "model/AppModel.h"
#include "platform/linux/LinuxMachineIdentity.h"
#include "storage/Store.h"
#include "sync/Syncer.h"

using namespace corva;
using corva::test::DevServerProcess;

namespace {

struct Outcome {
    int calls = 0;
    bool ok = false;
    std::optional<QString> message;
};

auto recorder(Outcome& out) {
    return [&out](bool ok, std::optional<QString> message) {
        ++out.calls;
        out.ok = ok;
        out.message = std::move(message);
    };
}

QJsonObject readConfig(const AppModel& model) {
    QFile f(model.configURL());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

const Passcode kStoredVerifier{QStringLiteral("c2FsdA=="), QStringLiteral("aGFzaA=="), 7};

}  // namespace

class TestAccount : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInEnrollsAndStoresTheNormalisedAddress();
    void signInFailures_data();
    void signInFailures();
    void emptyApiKeyIsAcceptedButNotConfigured();
    void refusedConnectionIsALoginFailure();
    void invalidAddressIsReportedAtOnce_data();
    void invalidAddressIsReportedAtOnce();

    void refreshSetsLabelAndVerifier();
    void acceptedReplyWithoutPasscodeRemovesTheStoredOne();
    void replyNotAccepted_data();
    void replyNotAccepted();
    void sameVerifierTwiceSavesOnce();
    void iterationsDifferenceSaves();
    void replyAfterDisconnectIsStillApplied();
    void refreshWithoutConfigurationSendsNothing_data();
    void refreshWithoutConfigurationSendsNothing();
    void disconnectKeepsPasscodeAndSettings();

    void redirects_data();
    void redirects();
    void httpsNeedsATrustedCertificate();

  private:
    std::unique_ptr<DevServerProcess> server_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<AppModel> model_;
    QString apiKey_;  // enrolled by the test itself for the refresh cases
    void configure() {
        if (apiKey_.isEmpty()) apiKey_ = server_->enroll();
        model_->setServerURL(server_->url());
        model_->setApiKey(apiKey_);
    }
};

void TestAccount::initTestCase() {
    corva::MachineIdentity::install(std::make_shared<corva::LinuxMachineIdentity>());
    server_ = std::make_unique<DevServerProcess>();
    QVERIFY(server_->start());
}

void TestAccount::init() {
    QVERIFY(server_->control({}));
    QVERIFY(server_->control({{"passcode", corva::test::kPasscode}, {"reset_requests", true}}));
    home_ = std::make_unique<QTemporaryDir>();
    model_ = std::make_unique<AppModel>(home_->path());
}

void TestAccount::cleanup() {
    // Nothing the agent sent may show up in the server's log.
    const QByteArray out = server_->output();
    QVERIFY(!out.contains(corva::test::kPassword));
    if (!apiKey_.isEmpty()) QVERIFY(!out.contains(apiKey_.toUtf8()));
    if (!model_->apiKey().isEmpty()) QVERIFY(!out.contains(model_->apiKey().toUtf8()));
    model_.reset();
}

void TestAccount::signInEnrollsAndStoresTheNormalisedAddress() {
    Outcome out;
    model_->loginAndEnroll("  " + server_->url() + "/\t", corva::test::kEmail,
                           corva::test::kPassword, recorder(out));
    QCOMPARE(out.calls, 0);  // asynchronous once the address parses
    QTRY_COMPARE(out.calls, 1);
    QVERIFY(out.ok);
    QVERIFY(!out.message);
    QCOMPARE(model_->serverURL(), server_->url());
    QVERIFY(model_->apiKey().startsWith("ck_"));
    QVERIFY(model_->configured());
    const QJsonObject config = readConfig(*model_);
    QCOMPARE(config["server_url"].toString(), server_->url());
    QCOMPARE(config["api_key"].toString(), model_->apiKey());

    // The identity refresh follows by itself.
    const QString label = QString::fromUtf8(corva::test::kEmployee) + QStringLiteral(" \u00B7 ") +
                          Identity::computerName();
    QTRY_COMPARE(model_->connectedAs(), label);
    QVERIFY(model_->serverReachable());
    QVERIFY(model_->passcode() && model_->passcode()->confere(corva::test::kPasscode));

    const QJsonArray login = server_->requests("/auth/login");
    const QJsonArray enroll = server_->requests("/v1/enroll-self");
    QCOMPARE(login.size(), 1);
    QCOMPARE(enroll.size(), 1);
    const QJsonObject loginBody =
        QJsonDocument::fromJson(login[0]["body"].toString().toUtf8()).object();
    QCOMPARE(loginBody,
             (QJsonObject{{"email", corva::test::kEmail}, {"password", corva::test::kPassword}}));
    const QJsonObject enrollBody =
        QJsonDocument::fromJson(enroll[0]["body"].toString().toUtf8()).object();
    QCOMPARE(enrollBody, (QJsonObject{{"machine_uid", AppModel::hardwareUID()},
                                      {"machine_name", Identity::computerName()}}));
    for (const QJsonValue& r : {login[0], enroll[0]}) {
        const QJsonObject h = r["headers"].toObject();
        QCOMPARE(h["content-type"].toString(), QStringLiteral("application/json"));
        QVERIFY(!h.contains("authorization"));
        QVERIFY(!h.contains("x-agent-version"));
        QVERIFY(!h.contains("x-agent-platform"));
    }
    QVERIFY(!login[0]["headers"].toObject().contains("x-auth-token"));
    QVERIFY(!enroll[0]["headers"]["x-auth-token"].toString().isEmpty());
    QVERIFY(!readConfig(*model_).contains("token"));
}

void TestAccount::signInFailures_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("enrollRequests");
    const QString pw = QString::fromUtf8(corva::test::kPassword);
    const QString login = QStringLiteral("Incorrect e-mail or password.");
    const QString enroll = QStringLiteral("Failed to enroll this computer.");
    QTest::newRow("wrong password") << "nope"
                                    << "" << QJsonObject() << "en" << login << 0;
    QTest::newRow("wrong password pt") << "nope"
                                       << "" << QJsonObject() << "pt"
                                       << "E-mail ou senha incorretos." << 0;
    QTest::newRow("token is a number")
        << pw << "/auth/login" << QJsonObject{{"body", "{\"token\":5}"}} << "en" << login << 0;
    QTest::newRow("login 201") << pw << "/auth/login" << QJsonObject{{"status", 201}} << "en"
                               << login << 0;
    QTest::newRow("login garbage")
        << pw << "/auth/login" << QJsonObject{{"malformed", true}} << "en" << login << 0;
    QTest::newRow("login array") << pw << "/auth/login" << QJsonObject{{"body", "[\"token\"]"}}
                                 << "en" << login << 0;
    QTest::newRow("login dropped")
        << pw << "/auth/login" << QJsonObject{{"close", true}} << "en" << login << 0;
    QTest::newRow("enroll 201") << pw << "/v1/enroll-self" << QJsonObject{{"status", 201}} << "en"
                                << enroll << 1;
    QTest::newRow("enroll 500 pt")
        << pw << "/v1/enroll-self" << QJsonObject{{"status", 500}} << "pt"
        << "Falha ao cadastrar este computador." << 1;
    QTest::newRow("enroll key not a string")
        << pw << "/v1/enroll-self" << QJsonObject{{"body", "{\"api_key\":null}"}} << "en" << enroll
        << 1;
    QTest::newRow("enroll empty body")
        << pw << "/v1/enroll-self" << QJsonObject{{"body", ""}} << "en" << enroll << 1;
    // Values that would go into a later request's headers must not carry control characters:
    // a line break there starts header lines of the server's choosing.
    const struct {
        const char* name;
        const char* value;  // JSON string text
    } controls[] = {{"CR LF", R"(t\r\nX-Injected: 1)"},
                    {"LF", R"(t\nX-Injected: 1)"},
                    {"tab", R"(t\tt)"},
                    {"NUL", R"(t\u0000)"},
                    {"DEL", R"(t\u007f)"},
                    {"C1 next line", R"(t\u0085X-Injected: 1)"}};
    for (const auto& c : controls) {
        QTest::addRow("token with %s", c.name)
            << pw << "/auth/login"
            << QJsonObject{{"body", QStringLiteral("{\"token\":\"%1\"}").arg(c.value)}} << "en"
            << login << 0;
        QTest::addRow("key with %s", c.name)
            << pw << "/v1/enroll-self"
            << QJsonObject{{"body", QStringLiteral("{\"api_key\":\"%1\"}").arg(c.value)}} << "en"
            << enroll << 1;
    }
}

void TestAccount::signInFailures() {
    QFETCH(QString, password);
    QFETCH(QString, endpoint);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, language);
    QFETCH(QString, message);
    QFETCH(int, enrollRequests);
    if (!endpoint.isEmpty()) {
        fault.insert("endpoint", endpoint);
        QVERIFY(server_->control(fault));
    }
    model_->setLanguage(language);
    QFile::remove(model_->configURL());  // setLanguage saved; failure must not save again
    model_->setServerURL("https://old.example");
    model_->setApiKey("old-key");
    Outcome out;
    model_->loginAndEnroll(server_->url(), corva::test::kEmail, password, recorder(out));
    QTRY_COMPARE(out.calls, 1);
    QVERIFY(!out.ok);
    QCOMPARE(out.message.value_or(QString()), message);
    QCOMPARE(model_->serverURL(), QStringLiteral("https://old.example"));
    QCOMPARE(model_->apiKey(), QStringLiteral("old-key"));
    QVERIFY(!QFile::exists(model_->configURL()));
    QCOMPARE(server_->requests("/v1/enroll-self").size(), enrollRequests);
    QTest::qWait(50);
    QCOMPARE(out.calls, 1);
}

void TestAccount::emptyApiKeyIsAcceptedButNotConfigured() {
    QVERIFY(server_->control({{"endpoint", "/v1/enroll-self"}, {"body", "{\"api_key\":\"\"}"}}));
    model_->setServerReachable(true);
    Outcome out;
    model_->loginAndEnroll(server_->url(), corva::test::kEmail, corva::test::kPassword,
                           recorder(out));
    QTRY_COMPARE(out.calls, 1);
    QVERIFY(out.ok);
    QVERIFY(model_->apiKey().isEmpty());
    QCOMPARE(model_->serverURL(), server_->url());
    QVERIFY(!model_->configured());
    QVERIFY(!model_->serverReachable());
    QCOMPARE(readConfig(*model_)["server_url"].toString(), server_->url());
}

void TestAccount::refusedConnectionIsALoginFailure() {
    Outcome out;
    model_->loginAndEnroll(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()),
                           corva::test::kEmail, corva::test::kPassword, recorder(out));
    QCOMPARE(out.calls, 0);
    QTRY_COMPARE(out.calls, 1);
    QVERIFY(!out.ok);
    QCOMPARE(out.message.value_or(QString()), QStringLiteral("Incorrect e-mail or password."));
    QVERIFY(!model_->configured());
}

void TestAccount::invalidAddressIsReportedAtOnce_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "en"
                           << "Invalid address.";
    QTest::newRow("only spaces") << " \t "
                                 << "en"
                                 << "Invalid address.";
    QTest::newRow("no scheme pt") << "corvane.example"
                                  << "pt" << QString::fromUtf8("Endereço inválido.");
    QTest::newRow("line break") << "http://127.0.0.1\n"
                                << "en"
                                << "Invalid address.";
}

void TestAccount::invalidAddressIsReportedAtOnce() {
    QFETCH(QString, server);
    QFETCH(QString, language);
    QFETCH(QString, message);
    model_->setLanguage(language);
    Outcome out;
    model_->loginAndEnroll(server, corva::test::kEmail, corva::test::kPassword, recorder(out));
    QCOMPARE(out.calls, 1);  // before it returned
    QVERIFY(!out.ok);
    QCOMPARE(out.message.value_or(QString()), message);
    QTest::qWait(20);
    QCOMPARE(out.calls, 1);
}

void TestAccount::refreshSetsLabelAndVerifier() {
    configure();
    model_->refreshIdentity();
    QTRY_VERIFY(model_->serverReachable());
    QCOMPARE(model_->connectedAs(),
             QString::fromUtf8(corva::test::kEmployee) + QStringLiteral(" \u00B7 test-pc"));
    QVERIFY(model_->passcode());
    QVERIFY(model_->passcode()->confere(corva::test::kPasscode));
    QVERIFY(!model_->passcode()->confere(QString::fromUtf8(corva::test::kPasscode) + " "));
    QCOMPARE(Passcode::fromJson(readConfig(*model_)["passcode"]), model_->passcode());

    const QJsonArray me = server_->requests("/v1/me");
    QCOMPARE(me.size(), 1);
    QCOMPARE(me[0]["method"].toString(), QStringLiteral("GET"));
    const QJsonObject h = me[0]["headers"].toObject();
    QCOMPARE(h["authorization"].toString(), "Bearer " + apiKey_);
    QCOMPARE(h["x-agent-version"].toString(), AppModel::versaoAgente());
    QCOMPARE(h["x-agent-platform"].toString(), QStringLiteral("linux"));
    QVERIFY(!h.contains("x-auth-token"));
    QVERIFY(!h.contains("content-type"));
}

void TestAccount::acceptedReplyWithoutPasscodeRemovesTheStoredOne() {
    QVERIFY(server_->control({{"passcode", QJsonValue::Null}}));
    configure();
    model_->setPasscode(kStoredVerifier);
    model_->refreshIdentity();
    QTRY_VERIFY(model_->serverReachable());
    QVERIFY(!model_->passcode());
    QVERIFY(QFile::exists(model_->configURL()));
    QVERIFY(!readConfig(*model_).contains("passcode"));
}

void TestAccount::replyNotAccepted_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("401") << QJsonObject{{"status", 401}};
    QTest::newRow("201 with body") << QJsonObject{{"status", 201}};
    QTest::newRow("204") << QJsonObject{{"status", 204}, {"body", ""}};
    QTest::newRow("empty body") << QJsonObject{{"body", ""}};
    QTest::newRow("array body") << QJsonObject{{"body", "[{\"employee_name\":\"x\"}]"}};
    QTest::newRow("garbage") << QJsonObject{{"malformed", true}};
    QTest::newRow("connection dropped") << QJsonObject{{"close", true}};
    QTest::newRow("oversized body")
        << QJsonObject{{"body", "{\"employee_name\":\"" + QString(2 * 1024 * 1024, 'x') + "\"}"}};
}

void TestAccount::replyNotAccepted() {
    QFETCH(QJsonObject, fault);
    configure();
    fault.insert("endpoint", "/v1/me");
    QVERIFY(server_->control(fault));
    model_->setConnectedAs("earlier");
    model_->setPasscode(kStoredVerifier);
    model_->setServerReachable(true);
    model_->refreshIdentity();
    // Qt sends a request once more when a reused connection drops before answering.
    QTRY_VERIFY(server_->requests("/v1/me").size() >= 1);
    QTRY_VERIFY(!model_->serverReachable());
    QCOMPARE(model_->connectedAs(), QStringLiteral("earlier"));
    QCOMPARE(model_->passcode(), std::optional<Passcode>(kStoredVerifier));
    QVERIFY(!QFile::exists(model_->configURL()));
}

void TestAccount::sameVerifierTwiceSavesOnce() {
    configure();
    model_->refreshIdentity();
    QTRY_VERIFY(model_->passcode().has_value());
    QVERIFY(QFile::remove(model_->configURL()));
    model_->setServerReachable(false);
    model_->refreshIdentity();
    QTRY_VERIFY(model_->serverReachable());
    QTRY_COMPARE(server_->requests("/v1/me").size(), 2);
    QVERIFY(!QFile::exists(model_->configURL()));  // nothing changed, nothing saved
}

void TestAccount::iterationsDifferenceSaves() {
    configure();
    const Passcode stored{"c2FsdHNhbHQ=", "aGFzaGhhc2hoYXNo", 1000};
    model_->setPasscode(stored);
    QJsonObject verifier = stored.toJson();
    verifier["iterations"] = 1001;
    const QJsonObject reply{{"employee_name", "E"}, {"machine_name", "M"}, {"passcode", verifier}};
    QVERIFY(server_->control(
        {{"endpoint", "/v1/me"}, {"body", QString::fromUtf8(QJsonDocument(reply).toJson())}}));
    model_->refreshIdentity();
    QTRY_VERIFY(model_->serverReachable());
    QCOMPARE(model_->connectedAs(), QStringLiteral("E \u00B7 M"));
    QCOMPARE(model_->passcode()->iterations, qint64(1001));
    QCOMPARE(model_->passcode()->salt, stored.salt);
    QCOMPARE(readConfig(*model_)["passcode"].toObject()["iterations"].toInteger(), qint64(1001));
}

void TestAccount::replyAfterDisconnectIsStillApplied() {
    configure();
    QVERIFY(server_->control(
        {{"endpoint", "/v1/me"}, {"delay_ms", 300}, {"body", "{\"machine_name\":\"M\"}"}}));
    model_->setPasscode(kStoredVerifier);
    model_->refreshIdentity();
    model_->disconnect();
    QVERIFY(!model_->configured());
    QCOMPARE(model_->connectedAs(), QString());
    QTRY_VERIFY(model_->serverReachable());
    QCOMPARE(model_->connectedAs(), QStringLiteral(" \u00B7 M"));  // separator even without names
    QVERIFY(!model_->passcode());
    QVERIFY(!model_->configured());
}

void TestAccount::refreshWithoutConfigurationSendsNothing_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::newRow("no key") << "http://127.0.0.1:1"
                            << "";
    QTest::newRow("no address") << ""
                                << "k";
    QTest::newRow("address does not parse") << "127.0.0.1 x"
                                            << "k";
}

void TestAccount::refreshWithoutConfigurationSendsNothing() {
    QFETCH(QString, url);
    QFETCH(QString, key);
    model_->setServerURL(url);
    model_->setApiKey(key);
    model_->setServerReachable(true);
    model_->refreshIdentity();
    QVERIFY(!model_->serverReachable());  // at once
}

void TestAccount::disconnectKeepsPasscodeAndSettings() {
    configure();
    model_->setPasscode(kStoredVerifier);
    model_->setConnectedAs("A \u00B7 B");
    model_->setServerReachable(true);
    model_->setSettingsUnlocked(true);
    model_->setLanguage("pt");
    const auto icon = model_->iconState();
    model_->disconnect();
    QVERIFY(!model_->configured());
    QVERIFY(model_->connectedAs().isEmpty());
    QVERIFY(!model_->serverReachable());
    QVERIFY(!model_->settingsUnlocked());
    QCOMPARE(model_->iconState(), icon);
    const QJsonObject config = readConfig(*model_);
    QCOMPARE(config["server_url"].toString("x"), QString());
    QCOMPARE(config["api_key"].toString("x"), QString());
    QCOMPARE(config["language"].toString(), QStringLiteral("pt"));
    QCOMPARE(Passcode::fromJson(config["passcode"]), std::optional<Passcode>(kStoredVerifier));
}

void TestAccount::redirects_data() {
    QTest::addColumn<bool>("sameOrigin");
    QTest::newRow("same origin is followed") << true;
    QTest::newRow("other origin is refused") << false;
}

// The API key must not travel to a host a redirect names.
void TestAccount::redirects() {
    QFETCH(bool, sameOrigin);
    DevServerProcess other;
    QVERIFY(other.start());
    configure();
    const QString target = (sameOrigin ? server_->url() : other.url()) + "/v1/me";
    QVERIFY(server_->control(
        {{"endpoint", "/v1/me"}, {"status", 307}, {"location", target}, {"times", 1}}));
    model_->refreshIdentity();
    // Qt may send a GET again on a fresh connection when the server closed the old one, so
    // the count is a floor: the redirect itself and, for the same origin, the request it names.
    QTRY_VERIFY(server_->requests("/v1/me").size() >= (sameOrigin ? 2 : 1));
    QTRY_COMPARE(model_->serverReachable(), sameOrigin);
    QTest::qWait(50);
    QVERIFY(other.requests().isEmpty());
}

void TestAccount::httpsNeedsATrustedCertificate() {
    QTemporaryDir certs;
    const auto openssl = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(certs.path());
        p.start("openssl", args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    QFile ext(certs.filePath("ext.cnf"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                     "ca.pem", "-days", "2", "-subj", "/CN=Corva Test CA"}));
    QVERIFY(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                     "server.csr", "-subj", "/CN=127.0.0.1"}));
    QVERIFY(
        openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
    DevServerProcess tls;
    QVERIFY(
        tls.start({"--cert", certs.filePath("server.pem"), "--key", certs.filePath("server.key")}));
    QVERIFY(tls.url().startsWith("https://127.0.0.1:"));

    // Not trusted yet: both kinds of request fail.
    Outcome untrusted;
    model_->loginAndEnroll(tls.url(), corva::test::kEmail, corva::test::kPassword,
                           recorder(untrusted));
    QTRY_COMPARE(untrusted.calls, 1);
    QVERIFY(!untrusted.ok);
    QCOMPARE(untrusted.message.value_or(QString()),
             QStringLiteral("Incorrect e-mail or password."));
    model_->setServerURL(tls.url());
    model_->setApiKey("any");
    model_->setServerReachable(true);
    model_->refreshIdentity();
    QTRY_VERIFY(!model_->serverReachable());

    // Trust the test CA for this process.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificates(certs.filePath("ca.pem"));
    QSslConfiguration::setDefaultConfiguration(trusting);
    corva::network().clearConnectionCache();  // connections made before keep the old trust
    Outcome trusted;
    model_->loginAndEnroll(tls.url(), corva::test::kEmail, corva::test::kPassword,
                           recorder(trusted));
    QTRY_COMPARE(trusted.calls, 1);
    QVERIFY2(trusted.ok, qPrintable(trusted.message.value_or(QString())));
    QTRY_VERIFY(model_->serverReachable());
    Store store(home_->path());
    QVERIFY(store.openSession(SessionRow{}) > 0);
    Syncer syncer(store, *model_);
    QSignalSpy uploads(&syncer, &Syncer::uploadFinished);
    syncer.tick();
    QVERIFY(uploads.wait(10000));
    QCOMPARE(uploads.last().first().toBool(), true);

    QSslConfiguration::setDefaultConfiguration(original);
    corva::network().clearConnectionCache();
    QVERIFY(store.openSession(SessionRow{}) > 0);
    syncer.tick();
    QVERIFY(uploads.wait(10000));
    QCOMPARE(uploads.last().first().toBool(), false);
    QCOMPARE(store.pendingCount(), 1);
    QVERIFY(!tls.output().contains(corva::test::kPassword));
    QVERIFY(!tls.output().contains(model_->apiKey().toUtf8()));
}

QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
