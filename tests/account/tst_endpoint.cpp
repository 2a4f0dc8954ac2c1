// Endpoint rules, identity values and message texts: no network needed.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "account/AccountMessages.h"
#include "account/Endpoint.h"
#include "account/Identity.h"
#include "account/Redirects.h"
#include "corva/BuildConfig.h"
#include "model/AppModel.h"
#include "platform/linux/LinuxMachineIdentity.h"

using namespace corva;

class TestEndpoint : public QObject {
    Q_OBJECT
  private slots:
    void normaliseBase_data();
    void normaliseBase();
    void join_data();
    void join();
    void requestHeaders_data();
    void requestHeaders();
    void redirectRule_data();
    void redirectRule();
    void versions();
    void appSpecificID_data();
    void appSpecificID();
    void hardwareUIDReadsTheConfiguredFile();
    void prettyHostname_data();
    void prettyHostname();
    void messages_data();
    void messages();
    void translationFileMatchesTheMessages();
};

void TestEndpoint::normaliseBase_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("base");
    QTest::newRow("bare") << "https://a.example"
                          << "https://a.example";
    QTest::newRow("spaces and slash") << "  https://a.example/  "
                                      << "https://a.example";
    QTest::newRow("double slash keeps one") << "https://a.example//"
                                            << "https://a.example/";
    QTest::newRow("tab") << "\thttps://a.example\t"
                         << "https://a.example";
    QTest::newRow("no-break and em space")
        << QString::fromUtf8("\u00A0https://a.example\u2003") << "https://a.example";
    QTest::newRow("line break stays") << "https://a.example\n"
                                      << "https://a.example\n";
    QTest::newRow("slash then space") << "https://a.example/ \t"
                                      << "https://a.example";
    QTest::newRow("space then slash") << "https://a.example /"
                                      << "https://a.example ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only slash") << " / "
                                << "";
}

void TestEndpoint::normaliseBase() {
    QFETCH(QString, server);
    QFETCH(QString, base);
    QCOMPARE(Endpoint::normaliseBase(server), base);
}

void TestEndpoint::join_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");  // empty: does not parse
    QTest::newRow("plain") << "https://a.example"
                           << "https://a.example/v1/me";
    QTest::newRow("with port and path") << "http://127.0.0.1:8080/corva"
                                        << "http://127.0.0.1:8080/corva/v1/me";
    QTest::newRow("double slash") << "https://a.example/"
                                  << "https://a.example//v1/me";
    QTest::newRow("empty base") << ""
                                << "";
    QTest::newRow("no scheme") << "a.example"
                               << "";
    QTest::newRow("no host") << "https://"
                             << "";
    QTest::newRow("line break") << "https://a.example\n"
                                << "";
    QTest::newRow("inner space") << "https://a example"
                                 << "";
    QTest::newRow("file url") << "file://"
                              << "";
}

void TestEndpoint::join() {
    QFETCH(QString, base);
    QFETCH(QString, url);
    const auto joined = Endpoint::join(base, Endpoint::kMe);
    if (url.isEmpty()) {
        QVERIFY2(!joined, qPrintable(joined ? joined->toString() : QString()));
    } else {
        QVERIFY(joined);
        QCOMPARE(joined->toString(), url);
    }
}

void TestEndpoint::requestHeaders_data() {
    QTest::addColumn<QNetworkRequest>("request");
    QTest::addColumn<QStringList>("headers");  // "Name: value", in any order
    QTest::addColumn<int>("timeout");
    const QUrl url(QStringLiteral("https://a.example/x"));
    const QString version = QStringLiteral("X-Agent-Version: ") + AppModel::versaoAgente();
    QTest::newRow("login") << Endpoint::loginRequest(url)
                           << QStringList{"Content-Type: application/json"} << 12000;
    QTest::newRow("enroll") << Endpoint::enrollRequest(url, QStringLiteral("tok en"))
                            << QStringList{"Content-Type: application/json", "X-Auth-Token: tok en"}
                            << 12000;
    QTest::newRow("me") << Endpoint::meRequest(url, QStringLiteral(" key "))
                        << QStringList{"Authorization: Bearer  key ", version,
                                       "X-Agent-Platform: linux"}
                        << 10000;
    QTest::newRow("ingest") << Endpoint::ingestRequest(url, QStringLiteral("k"))
                            << QStringList{"Content-Type: application/json",
                                           "Authorization: Bearer k", version,
                                           "X-Agent-Platform: linux"}
                            << 30000;
    // A stored key with a line break never reaches a header; the server refuses the request.
    QTest::newRow("me, key with CR LF")
        << Endpoint::meRequest(url, QStringLiteral("k\r\nX-Injected: 1"))
        << QStringList{version, "X-Agent-Platform: linux"} << 10000;
    QTest::newRow("ingest, key with NUL")
        << Endpoint::ingestRequest(url, QStringLiteral("k") + QChar(0) + u'x')
        << QStringList{"Content-Type: application/json", version, "X-Agent-Platform: linux"}
        << 30000;
}

void TestEndpoint::redirectRule_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    const struct {
        const char* name;
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"same origin", "http://a.example:8080/x", "http://a.example:8080/y", true},
        {"same origin, default port spelt out", "https://a.example/x", "https://a.example:443/y",
         true},
        {"host differs only in case", "https://a.example/x", "https://A.Example/y", true},
        {"upgrade to https, default ports", "http://a.example/x", "https://a.example/y", true},
        {"upgrade to https, other port", "http://127.0.0.1:8080/x", "https://127.0.0.1:8443/y",
         true},
        {"downgrade to http", "https://a.example/x", "http://a.example/y", false},
        {"other host", "https://a.example/x", "https://b.example/y", false},
        {"subdomain", "https://a.example/x", "https://evil.a.example/y", false},
        {"upgrade to another host", "http://a.example/x", "https://b.example/y", false},
        {"same scheme, other port", "http://a.example/x", "http://a.example:81/y", false},
        {"https, other port", "https://a.example/x", "https://a.example:8443/y", false},
        {"other scheme", "https://a.example/x", "ftp://a.example/y", false},
        {"no host", "https://a.example/x", "file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        QTest::newRow(c.name) << QString::fromLatin1(c.from) << QString::fromLatin1(c.to)
                              << c.allowed;
    }
}

void TestEndpoint::redirectRule() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(Endpoint::redirectAllowed(QUrl(from), QUrl(to)), allowed);
}

void TestEndpoint::requestHeaders() {
    QFETCH(QNetworkRequest, request);
    QFETCH(QStringList, headers);
    QFETCH(int, timeout);
    QStringList actual;
    for (const QByteArray& name : request.rawHeaderList()) {
        actual.append(QString::fromUtf8(name + ": " + request.rawHeader(name)));
    }
    actual.sort();
    headers.sort();
    QCOMPARE(actual, headers);
    QCOMPARE(request.transferTimeout(), timeout);
    QCOMPARE(
        request
            .attribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork)
            .toInt(),
        int(QNetworkRequest::PreferNetwork));
}

void TestEndpoint::versions() {
    const QString version = QString::fromUtf8(build::kVersion);
    const QString buildNumber = QString::fromUtf8(build::kBuildNumber);
    QCOMPARE(AppModel::versaoAgente(), version.isEmpty() ? QStringLiteral("dev") : version);
    if (buildNumber.isEmpty() || version.isEmpty()) {
        QCOMPARE(AppModel::versaoCompleta(), AppModel::versaoAgente());
    } else {
        QCOMPARE(AppModel::versaoCompleta(), version + " (" + buildNumber + ")");
    }
}

void TestEndpoint::appSpecificID_data() {
    QTest::addColumn<QByteArray>("machineId");
    QTest::addColumn<QString>("expected");
    // Expected value as systemd-id128 machine-id --app-specific computes it.
    QTest::newRow("systemd vector") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4\n")
                                    << "14D2BE5B-4B03-440A-93BB-0E31C680031A";
    QTest::newRow("without line break")
        << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4") << "14D2BE5B-4B03-440A-93BB-0E31C680031A";
    QTest::newRow("empty") << QByteArray() << "unknown-mac";
    QTest::newRow("short") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda\n") << "unknown-mac";
    QTest::newRow("not hex") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfdzz\n") << "unknown-mac";
    QTest::newRow("uuid form") << QByteArray("3d1219c7-c4c5-404a-aa1f-6d2a48adfda4\n")
                               << "unknown-mac";
    QTest::newRow("all zero") << QByteArray(32, '0') << "unknown-mac";
    QTest::newRow("two lines") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4\n\n")
                               << "unknown-mac";
}

void TestEndpoint::appSpecificID() {
    QFETCH(QByteArray, machineId);
    QFETCH(QString, expected);
    QCOMPARE(Identity::appSpecificID(machineId), expected);
}

void TestEndpoint::hardwareUIDReadsTheConfiguredFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("machine-id");
    MachineIdentity::install(std::make_shared<LinuxMachineIdentity>(path));
    QCOMPARE(AppModel::hardwareUID(), QStringLiteral("unknown-mac"));  // missing
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    file.close();
    const QString uid = AppModel::hardwareUID();
    QCOMPARE(uid, QStringLiteral("14D2BE5B-4B03-440A-93BB-0E31C680031A"));
    QCOMPARE(AppModel::hardwareUID(), uid);  // stable
    QVERIFY(
        QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
            .match(uid)
            .hasMatch());
    MachineIdentity::install(std::make_shared<LinuxMachineIdentity>());
}

void TestEndpoint::prettyHostname_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::newRow("quoted") << QByteArray("CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ana's Laptop\"\n")
                            << "Ana's Laptop";
    QTest::newRow("single quoted") << QByteArray("PRETTY_HOSTNAME='Sala 3'\n") << "Sala 3";
    QTest::newRow("bare") << QByteArray("PRETTY_HOSTNAME=estacao\n") << "estacao";
    QTest::newRow("escaped") << QByteArray("PRETTY_HOSTNAME=\"A \\\"B\\\" C\"\n") << "A \"B\" C";
    QTest::newRow("utf-8") << QByteArray("PRETTY_HOSTNAME=\"Jo\xC3\xA3o\"\n")
                           << QString::fromUtf8("Jo\u00E3o");
    QTest::newRow("absent") << QByteArray("CHASSIS=desktop\n") << "";
}

void TestEndpoint::prettyHostname() {
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QFile file(dir.filePath("machine-info"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(LinuxMachineIdentity::prettyHostname(file.fileName()), name);
    QVERIFY(LinuxMachineIdentity::prettyHostname(dir.filePath("missing")).isEmpty());
    MachineIdentity::install(std::make_shared<LinuxMachineIdentity>());
    QVERIFY(!Identity::computerName().isEmpty());
}

void TestEndpoint::messages_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    using K = AccountMessages::Kind;
    QTest::newRow("address en") << int(K::invalidAddress) << "en"
                                << "Invalid address.";
    QTest::newRow("address pt") << int(K::invalidAddress) << "pt"
                                << QString::fromUtf8("Endereço inválido.");
    QTest::newRow("login en") << int(K::loginFailed) << "en"
                              << "Incorrect e-mail or password.";
    QTest::newRow("login pt") << int(K::loginFailed) << "pt"
                              << "E-mail ou senha incorretos.";
    QTest::newRow("enroll en") << int(K::enrollFailed) << "en"
                               << "Failed to enroll this computer.";
    QTest::newRow("enroll pt") << int(K::enrollFailed) << "pt"
                               << "Falha ao cadastrar este computador.";
}

void TestEndpoint::messages() {
    QFETCH(int, kind);
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QCOMPARE(AccountMessages::text(AccountMessages::Kind(kind), lang), text);
}

// The Linguist file must carry exactly the pairs the code uses.
void TestEndpoint::translationFileMatchesTheMessages() {
    QFile file(QStringLiteral(CORVA_SOURCE_DIR "/CorvaAgent/i18n/pt/account.ts"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QMap<QString, QString> pairs;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("source")) source = xml.readElementText();
        if (xml.name() == QLatin1String("translation")) pairs.insert(source, xml.readElementText());
    }
    QVERIFY(!xml.hasError());
    using K = AccountMessages::Kind;
    QMap<QString, QString> expected;
    for (K k : {K::invalidAddress, K::loginFailed, K::enrollFailed}) {
        expected.insert(AccountMessages::text(k, "en"), AccountMessages::text(k, "pt"));
    }
    QCOMPARE(pairs, expected);
}

QTEST_GUILESS_MAIN(TestEndpoint)
#include "tst_endpoint.moc"
