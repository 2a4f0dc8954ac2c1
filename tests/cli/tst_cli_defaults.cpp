// The organisation's defaults file, read by the real program (its test build, the only one
// that takes the file's path from the environment): present, broken and absent, beneath the
// user's own config.json.
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "TempHome.h"
#include "cli/CliRun.h"
#include "corva/BuildConfig.h"

using corva::test::CliRun;
using corva::test::runCli;

namespace {

const QString kOrgServer = QStringLiteral("https://corvane.org.example");
const QString kUserServer = QStringLiteral("https://user.example");

QString testBuild() {
    return QStringLiteral(CORVA_BINARY_DIR "/tests/cli/corva-agent-testhooks");
}

}  // namespace

class TestCliDefaults : public QObject {
    Q_OBJECT
  private slots:
    void defaultsBeneathTheUsersConfig_data();
    void defaultsBeneathTheUsersConfig();
    void theInstalledProgramHasNoSwitch();
};

void TestCliDefaults::defaultsBeneathTheUsersConfig_data() {
    QTest::addColumn<QString>("file");    // "absent", "fifo", "directory", "huge", or the JSON
    QTest::addColumn<QString>("config");  // the user's config.json, empty for none
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("portuguese");
    QTest::addColumn<bool>("logged");  // one line about the ignored file

    const QString both =
        QStringLiteral(R"({"server_url": "%1", "language": "pt"})").arg(kOrgServer);
    const QString builtIn = QString::fromUtf8(corva::build::kDefaultServerURL);
    QTest::newRow("absent") << "absent"
                            << "" << builtIn << false << false;
    QTest::newRow("present, no config") << both << "" << kOrgServer << true << false;
    QTest::newRow("present, user chose English")
        << both << R"({"language": "en"})" << kOrgServer << false << false;
    QTest::newRow("present, user follows the system")
        << both << R"({"language": "system"})" << kOrgServer << true << false;
    QTest::newRow("present, not enrolled with another server")
        << both << QStringLiteral(R"({"server_url": "%1"})").arg(kUserServer) << kOrgServer << true
        << false;
    QTest::newRow("present, enrolled with another server")
        << both << QStringLiteral(R"({"server_url": "%1", "api_key": "k-123"})").arg(kUserServer)
        << kUserServer << true << false;
    QTest::newRow("only the language") << R"({"language": "pt"})"
                                       << "" << builtIn << true << false;
    QTest::newRow("not JSON") << "{\"server_url\": "
                              << "" << builtIn << false << true;
    QTest::newRow("an array") << "[]"
                              << "" << builtIn << false << true;
    QTest::newRow("server of the wrong kind") << R"({"server_url": 5, "language": "pt"})"
                                              << "" << builtIn << false << true;
    QTest::newRow("unknown language") << R"({"language": "fr"})"
                                      << "" << builtIn << false << true;
    QTest::newRow("a FIFO") << "fifo"
                            << "" << builtIn << false << true;
    QTest::newRow("a directory") << "directory"
                                 << "" << builtIn << false << true;
    QTest::newRow("too large") << "huge"
                               << "" << builtIn << false << true;
}

void TestCliDefaults::defaultsBeneathTheUsersConfig() {
    QFETCH(QString, file);
    QFETCH(QString, config);
    QFETCH(QString, server);
    QFETCH(bool, portuguese);
    QFETCH(bool, logged);

    corva::test::TempHome dir{false};
    const QString data = dir.agentDir();
    QVERIFY(QDir().mkpath(data));
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!config.isEmpty()) {
        QFile c(data + "/config.json");
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write(config.toUtf8());
    }
    const QString defaults = dir.path() + "/defaults.json";
    if (file == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(defaults).constData(), 0600), 0);
    } else if (file == u"directory") {
        QVERIFY(QDir().mkpath(defaults));
    } else if (file == u"huge") {
        QFile f(defaults);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"language\": \"pt\", \"x\": \"" + QByteArray(100 * 1024, 'x') + "\"}");
    } else if (file != u"absent") {
        QFile f(defaults);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.toUtf8());
    }

    QProcessEnvironment env = dir.apply(QProcessEnvironment::systemEnvironment());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("LANGUAGE", "en");
    env.insert("CORVA_TEST_SYSTEM_DEFAULTS", defaults);

    const CliRun json = runCli({"status", "--json"}, env, testBuild());
    QVERIFY(!json.crashed);
    QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8())["server_url"].toString(), server);
    QCOMPARE(json.err.count(u'\n'), logged ? 1 : 0);
    if (logged) QVERIFY2(json.err.contains(defaults + " ignorado"), qPrintable(json.err));

    const CliRun text = runCli({"status"}, env, testBuild());
    QCOMPARE(text.out.contains("Servidor:"), portuguese);
    QCOMPARE(text.out.contains("Server:"), !portuguese);
    // The file is read, never written, and the user's own file keeps what the user set.
    if (!config.isEmpty()) {
        QFile c(data + "/config.json");
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(c.readAll()), config);
    }
}

void TestCliDefaults::theInstalledProgramHasNoSwitch() {
    corva::test::TempHome dir{false};
    QFile f(dir.path() + "/defaults.json");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"({"server_url": "%1"})").arg(kOrgServer).toUtf8());
    f.close();
    QProcessEnvironment env = dir.apply(QProcessEnvironment::systemEnvironment());
    env.insert("CORVA_TEST_SYSTEM_DEFAULTS", f.fileName());
    const CliRun r = runCli({"status", "--json"}, env);
    QVERIFY(!r.out.isEmpty());
    QVERIFY(QJsonDocument::fromJson(r.out.toUtf8())["server_url"].toString() != kOrgServer);
}

QTEST_GUILESS_MAIN(TestCliDefaults)
#include "tst_cli_defaults.moc"
