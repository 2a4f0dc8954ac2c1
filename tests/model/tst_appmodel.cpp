#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "TempHome.h"
#include "model/AppModel.h"
#include "platform/linux/LaunchAtLogin.h"

using corva::AppModel;
using corva::LaunchAtLogin;
using corva::Passcode;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return mode_t(-1);
    return st.st_mode & 07777;
}

// {"paused": true} padded with an unknown member to exactly `size` bytes.
QByteArray paddedConfig(qint64 size) {
    const QByteArray head = R"({"paused": true, "pad": ")";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject readJson(const QString& path) {
    return QJsonDocument::fromJson(readFile(path)).object();
}

const Passcode kPasscode{QStringLiteral("c2FsdA=="), QStringLiteral("aGFzaA=="), 600000};

}  // namespace

class TstAppModel : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void initialState();
    void defaultFolderIsPrivate();
    void unusableFileKeepsValues_data();
    void unusableFileKeepsValues();
    void loadPerKey_data();
    void loadPerKey();
    void loadNeitherSavesNorRegisters();
    void incompletePasscodeKeepsHeldOne();
    void saveWritesExactMembers();
    void saveWithPasscode();
    void saveRoundTrip();
    void failedSaveKeepsOldFile();
    void saveOverDirectoryFails();
    void everyAssignmentNotifies_data();
    void everyAssignmentNotifies();
    void savesOnlyOnRealChange_data();
    void savesOnlyOnRealChange();
    void launchAtLoginSavesThenUnregisters();
    void langRule_data();
    void langRule();
    void langFollowsEnvironment_data();
    void langFollowsEnvironment();
    void iconState_data();
    void iconState();

  private:
    std::unique_ptr<corva::test::TempHome> home_;
    QString dir_;  // config folder of the model under test
    QString cfg_;
    LaunchAtLogin::Paths notInstalled_;
};

void TstAppModel::init() {
    home_ = std::make_unique<corva::test::TempHome>();
    QVERIFY(home_->isValid());
    const QString h = home_->path();
    dir_ = h + "/data/CorvaAgent";
    cfg_ = dir_ + "/config.json";
    notInstalled_ = {h + "/build", h + "/bin", "corva-agent", h + "/etc/marker",
                     h + "/config/autostart"};
}

void TstAppModel::cleanup() {
    home_.reset();
}

void TstAppModel::initialState() {
    AppModel m(dir_);
    m.load();  // no file
    QCOMPARE(m.configURL(), cfg_);
    QVERIFY(!m.configured());
    QVERIFY(!m.paused());
    QCOMPARE(m.language(), QStringLiteral("system"));
    QVERIFY(m.launchAtLogin());
    QVERIFY(!m.hasPasscode());
    QVERIFY(!m.lastSync().has_value());
    QCOMPARE(m.iconState(), AppModel::IconState::noPermission);
    m.setAccessibilityOK(true);
    QCOMPARE(m.iconState(), AppModel::IconState::tracking);
    QVERIFY(!QFileInfo::exists(cfg_));

    // Texts are tested as they stand: spaces count as a server address.
    m.setServerURL(QStringLiteral("   "));
    QVERIFY(!m.configured());
    m.setApiKey(QStringLiteral("k"));
    QVERIFY(m.configured());
    m.setServerURL(QString());
    QVERIFY(!m.configured());
}

void TstAppModel::defaultFolderIsPrivate() {
    AppModel m;
    QCOMPARE(m.configURL(), cfg_);
    QVERIFY(QFileInfo(dir_).isDir());
    QCOMPARE(modeOf(dir_), mode_t(0700));
    m.save();
    QCOMPARE(modeOf(cfg_), mode_t(0600));
    QVERIFY(readJson(cfg_).contains("launch_at_login"));

    // A replaced file is private too, whatever mode the old one had.
    QVERIFY(::chmod(QFile::encodeName(cfg_).constData(), 0644) == 0);
    m.save();
    QCOMPARE(modeOf(cfg_), mode_t(0600));
}

void TstAppModel::unusableFileKeepsValues_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");  // what lies at the file's path
    QTest::newRow("missing") << QByteArray() << "none";
    QTest::newRow("unreadable (a folder)") << QByteArray() << "folder";
    QTest::newRow("a FIFO nobody writes") << QByteArray() << "fifo";
    QTest::newRow("dangling link") << QByteArray() << "dangling";
    QTest::newRow("empty") << QByteArray("") << "file";
    QTest::newRow("invalid json") << QByteArray(R"({"paused": true,)") << "file";
    QTest::newRow("trailing garbage") << QByteArray(R"({"paused": true} x)") << "file";
    QTest::newRow("top-level array") << QByteArray(R"([{"paused": true}])") << "file";
    QTest::newRow("top-level string") << QByteArray(R"("paused")") << "file";
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4) << "file";
    QTest::newRow("valid but one byte above 1 MiB")
        << paddedConfig(AppModel::kMaxConfigBytes + 1) << "file";
}

void TstAppModel::unusableFileKeepsValues() {
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    AppModel m(dir_);
    if (kind == "folder") QVERIFY(QDir().mkpath(cfg_));
    if (kind == "fifo") QVERIFY(::mkfifo(QFile::encodeName(cfg_).constData(), 0600) == 0);
    if (kind == "dangling") QVERIFY(QFile::link(dir_ + "/gone.json", cfg_));
    if (kind == "file") writeFile(cfg_, content);
    // Values already held stay: a bad file resets nothing.
    m.setServerURL(QStringLiteral("https://s"));
    m.setApiKey(QStringLiteral("k"));
    m.setPasscode(kPasscode);
    QSignalSpy spy(&m, &AppModel::changed);
    m.load();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m.serverURL(), QStringLiteral("https://s"));
    QCOMPARE(m.apiKey(), QStringLiteral("k"));
    QVERIFY(!m.paused());
    QCOMPARE(m.language(), QStringLiteral("system"));
    QVERIFY(m.launchAtLogin());
    QCOMPARE(m.passcode(), std::optional<Passcode>(kPasscode));
    if (kind == "file") {
        // The file is left as it was, to be looked at or mended.
        QFile kept(cfg_);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
    }
}

void TstAppModel::loadPerKey_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("serverURL");
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("launchAtLogin");
    QTest::addColumn<bool>("hasPasscode");

    QTest::newRow("all members")
        << QByteArray(R"({"server_url":"https://c.example","api_key":"K1","paused":true,
            "language":"pt","launch_at_login":false,
            "passcode":{"salt":"c2FsdA==","hash":"aGFzaA==","iterations":600000}})")
        << "https://c.example"
        << "K1" << true << "pt" << false << true;
    QTest::newRow("empty object") << QByteArray("{}") << ""
                                  << "" << false << "system" << true << false;
    QTest::newRow("only paused") << QByteArray(R"({"paused":true})") << ""
                                 << "" << true << "system" << true << false;
    QTest::newRow("server_url number") << QByteArray(R"({"server_url":5,"api_key":"K"})") << ""
                                       << "K" << false << "system" << true << false;
    QTest::newRow("api_key null") << QByteArray(R"({"server_url":"s","api_key":null})") << "s"
                                  << "" << false << "system" << true << false;
    QTest::newRow("paused string") << QByteArray(R"({"paused":"true","language":"en"})") << ""
                                   << "" << false << "en" << true << false;
    QTest::newRow("paused number") << QByteArray(R"({"paused":1})") << ""
                                   << "" << false << "system" << true << false;
    QTest::newRow("language bool") << QByteArray(R"({"language":true,"paused":true})") << ""
                                   << "" << true << "system" << true << false;
    QTest::newRow("language any text") << QByteArray(R"({"language":"fr"})") << ""
                                       << "" << false << "fr" << true << false;
    QTest::newRow("launch_at_login string") << QByteArray(R"({"launch_at_login":"false"})") << ""
                                            << "" << false << "system" << true << false;
    QTest::newRow("launch_at_login false") << QByteArray(R"({"launch_at_login":false})") << ""
                                           << "" << false << "system" << false << false;
    QTest::newRow("passcode iterations string")
        << QByteArray(R"({"passcode":{"salt":"c2FsdA==","hash":"aA==","iterations":"600000"}})")
        << ""
        << "" << false << "system" << true << false;
    QTest::newRow("passcode iterations fraction")
        << QByteArray(R"({"passcode":{"salt":"c2FsdA==","hash":"aA==","iterations":1.5}})") << ""
        << "" << false << "system" << true << false;
    QTest::newRow("passcode salt missing")
        << QByteArray(R"({"passcode":{"hash":"aA==","iterations":1}})") << ""
        << "" << false << "system" << true << false;
    QTest::newRow("passcode null") << QByteArray(R"({"passcode":null})") << ""
                                   << "" << false << "system" << true << false;
    QTest::newRow("passcode string") << QByteArray(R"({"passcode":"x"})") << ""
                                     << "" << false << "system" << true << false;
    QTest::newRow("exactly 1 MiB") << paddedConfig(AppModel::kMaxConfigBytes) << ""
                                   << "" << true << "system" << true << false;
    QTest::newRow("duplicate and unknown members")
        << QByteArray(R"({"extra":{"a":1},"paused":false,"server_url":"a","server_url":"b"})")
        << "b"
        << "" << false << "system" << true << false;
}

void TstAppModel::loadPerKey() {
    QFETCH(QByteArray, json);
    QFETCH(QString, serverURL);
    QFETCH(QString, apiKey);
    QFETCH(bool, paused);
    QFETCH(QString, language);
    QFETCH(bool, launchAtLogin);
    QFETCH(bool, hasPasscode);

    AppModel m(dir_);
    writeFile(cfg_, json);
    m.load();
    QCOMPARE(m.serverURL(), serverURL);
    QCOMPARE(m.apiKey(), apiKey);
    QCOMPARE(m.paused(), paused);
    QCOMPARE(m.language(), language);
    QCOMPARE(m.launchAtLogin(), launchAtLogin);
    QCOMPARE(m.hasPasscode(), hasPasscode);
}

void TstAppModel::loadNeitherSavesNorRegisters() {
    AppModel m(dir_);
    LaunchAtLogin::Paths installed = notInstalled_;
    installed.programDir = installed.installBinDir;
    m.setStartAtLogin(std::make_shared<LaunchAtLogin>(installed));
    const QByteArray text = R"({"paused":true,"language":"en","launch_at_login":false,"x":1})";
    writeFile(cfg_, text);
    const QDateTime before = QFileInfo(cfg_).lastModified();

    QSignalSpy spy(&m, &AppModel::changed);
    m.load();
    QVERIFY(spy.count() >= 1);  // observers hear of the loaded values
    QVERIFY(m.paused());
    QCOMPARE(readFile(cfg_), text);
    QCOMPARE(QFileInfo(cfg_).lastModified(), before);
    QVERIFY(!QFileInfo::exists(installed.autostartDir));
}

void TstAppModel::incompletePasscodeKeepsHeldOne() {
    AppModel m(dir_);
    m.setPasscode(kPasscode);
    writeFile(cfg_, R"({"passcode":{"salt":"c2FsdA==","hash":"aA=="}})");
    m.load();
    QCOMPARE(m.passcode(), std::optional<Passcode>(kPasscode));
}

void TstAppModel::saveWritesExactMembers() {
    QVERIFY(QDir().mkpath(dir_));
    writeFile(cfg_, R"({"server_url":"https://c","api_key":"K","unknown":[1,2],
                        "passcode":{"salt":"s","hash":"h"}})");
    AppModel m(dir_);
    m.load();
    m.save();
    const QByteArray text = readFile(cfg_);
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    QStringList keys = o.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"api_key", "language", "launch_at_login", "paused", "server_url"}));
    QCOMPARE(o.value("server_url").toString(), QStringLiteral("https://c"));
    QCOMPARE(o.value("api_key").toString(), QStringLiteral("K"));
    QCOMPARE(o.value("paused"), QJsonValue(false));
    QCOMPARE(o.value("language"), QJsonValue(QStringLiteral("system")));
    QCOMPARE(o.value("launch_at_login"), QJsonValue(true));
    // Pretty-printed: one member per line.
    QCOMPARE(text.count('\n'), 7);
    QVERIFY(!text.contains("null"));
    // Nothing left beside the file.
    QCOMPARE(QDir(dir_).entryList(QDir::Files | QDir::Hidden), QStringList{"config.json"});
}

void TstAppModel::saveWithPasscode() {
    AppModel m(dir_);
    m.setPasscode(kPasscode);
    m.save();
    const QByteArray text = readFile(cfg_);
    // A JSON integer, never a floating-point spelling.
    QVERIFY2(QString::fromUtf8(text).contains(QRegularExpression("\"iterations\": 600000[,\n]")),
             text.constData());
    const QJsonObject p = QJsonDocument::fromJson(text).object().value("passcode").toObject();
    QCOMPARE(p.value("salt").toString(), kPasscode.salt);
    QCOMPARE(p.value("hash").toString(), kPasscode.hash);
    m.setPasscode(std::nullopt);
    m.save();
    QVERIFY(!readJson(cfg_).contains("passcode"));
}

void TstAppModel::saveRoundTrip() {
    {
        AppModel m(dir_);
        m.setServerURL(QStringLiteral("https://c.example/ü"));
        m.setApiKey(QStringLiteral("key \"quoted\"\n"));
        m.setPasscode(Passcode{"c2FsdA==", "aGFzaA==", 4294967295LL});
        m.setStartAtLogin(std::make_shared<LaunchAtLogin>(notInstalled_));
        m.setLaunchAtLogin(false);  // saves
        m.setPaused(true);          // saves
        m.setLanguage(QStringLiteral("en"));
    }
    AppModel m(dir_);
    m.load();
    QCOMPARE(m.serverURL(), QStringLiteral("https://c.example/ü"));
    QCOMPARE(m.apiKey(), QStringLiteral("key \"quoted\"\n"));
    QVERIFY(m.paused());
    QCOMPARE(m.language(), QStringLiteral("en"));
    QVERIFY(!m.launchAtLogin());
    QCOMPARE(m.passcode(), std::optional<Passcode>(Passcode{"c2FsdA==", "aGFzaA==", 4294967295LL}));
}

// A write cut short (here by the file-size limit, which also stops root, like a full disk)
// must leave the previous file whole: the API key in it is the computer's enrollment.
void TstAppModel::failedSaveKeepsOldFile() {
    AppModel m(dir_);
    m.setServerURL(QStringLiteral("https://c"));
    m.setApiKey(QStringLiteral("the-key"));
    m.save();
    const QByteArray old = readFile(cfg_);
    QVERIFY(old.contains("the-key"));

    m.setApiKey(QString(4096, QLatin1Char('x')));
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    m.save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    QCOMPARE(readFile(cfg_), old);
    QCOMPARE(QDir(dir_).entryList(QDir::Files | QDir::Hidden), QStringList{"config.json"});
    // The values in memory stay, and the next save goes through.
    QCOMPARE(m.apiKey().size(), 4096);
    m.save();
    QCOMPARE(readJson(cfg_).value("api_key").toString().size(), 4096);
}

void TstAppModel::saveOverDirectoryFails() {
    QVERIFY(QDir().mkpath(cfg_ + "/keep"));
    AppModel m(dir_);
    m.save();
    QVERIFY(QFileInfo(cfg_ + "/keep").isDir());
    QCOMPARE(QDir(dir_).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TstAppModel::everyAssignmentNotifies_data() {
    using Assign = std::function<void(AppModel&)>;
    QTest::addColumn<Assign>("assign");
    QTest::newRow("serverURL") << Assign([](AppModel& m) { m.setServerURL({}); });
    QTest::newRow("apiKey") << Assign([](AppModel& m) { m.setApiKey({}); });
    QTest::newRow("paused") << Assign([](AppModel& m) { m.setPaused(false); });
    QTest::newRow("language") << Assign([](AppModel& m) { m.setLanguage("system"); });
    QTest::newRow("launchAtLogin") << Assign([](AppModel& m) { m.setLaunchAtLogin(true); });
    QTest::newRow("accessibilityOK") << Assign([](AppModel& m) { m.setAccessibilityOK(false); });
    QTest::newRow("pending") << Assign([](AppModel& m) { m.setPending(0); });
    QTest::newRow("lastSync") << Assign([](AppModel& m) { m.setLastSync(std::nullopt); });
    QTest::newRow("lastSyncOK") << Assign([](AppModel& m) { m.setLastSyncOK(false); });
    QTest::newRow("serverReachable") << Assign([](AppModel& m) { m.setServerReachable(false); });
    QTest::newRow("connectedAs") << Assign([](AppModel& m) { m.setConnectedAs({}); });
    QTest::newRow("settingsUnlocked") << Assign([](AppModel& m) { m.setSettingsUnlocked(false); });
    QTest::newRow("passcode") << Assign([](AppModel& m) { m.setPasscode(std::nullopt); });
}

void TstAppModel::everyAssignmentNotifies() {
    using Assign = std::function<void(AppModel&)>;
    QFETCH(Assign, assign);
    AppModel m(dir_);
    m.setStartAtLogin(std::make_shared<LaunchAtLogin>(notInstalled_));
    QSignalSpy spy(&m, &AppModel::changed);
    assign(m);  // the value it already holds
    QCOMPARE(spy.count(), 1);
    assign(m);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!QFileInfo::exists(cfg_));  // same values: nothing saved
}

void TstAppModel::savesOnlyOnRealChange_data() {
    using Assign = std::function<void(AppModel&)>;
    QTest::addColumn<Assign>("assign");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<QString>("member");
    QTest::newRow("paused") << Assign([](AppModel& m) { m.setPaused(true); }) << true << "paused";
    QTest::newRow("language") << Assign([](AppModel& m) { m.setLanguage("pt"); }) << true
                              << "language";
    QTest::newRow("launchAtLogin")
        << Assign([](AppModel& m) { m.setLaunchAtLogin(false); }) << true << "launch_at_login";
    QTest::newRow("serverURL") << Assign([](AppModel& m) { m.setServerURL("https://x"); }) << false
                               << "";
    QTest::newRow("apiKey") << Assign([](AppModel& m) { m.setApiKey("k"); }) << false << "";
    QTest::newRow("passcode") << Assign([](AppModel& m) { m.setPasscode(kPasscode); }) << false
                              << "";
}

void TstAppModel::savesOnlyOnRealChange() {
    using Assign = std::function<void(AppModel&)>;
    QFETCH(Assign, assign);
    QFETCH(bool, saves);
    QFETCH(QString, member);
    AppModel m(dir_);
    m.setStartAtLogin(std::make_shared<LaunchAtLogin>(notInstalled_));
    assign(m);
    QCOMPARE(QFileInfo::exists(cfg_), saves);
    if (!saves) return;
    const QJsonObject first = readJson(cfg_);
    QCOMPARE(
        first.value(member).toVariant(),
        m.property(member == "launch_at_login" ? "launchAtLogin" : member.toLatin1().constData()));
    // The same value again: the file is not written a second time.
    QVERIFY(QFile::remove(cfg_));
    QSignalSpy spy(&m, &AppModel::changed);
    assign(m);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!QFileInfo::exists(cfg_));
}

void TstAppModel::launchAtLoginSavesThenUnregisters() {
    LaunchAtLogin::Paths installed = notInstalled_;
    installed.programDir = installed.installBinDir;
    QVERIFY(QDir().mkpath(installed.programDir));
    const LaunchAtLogin autostart(installed);
    QVERIFY(QDir().mkpath(installed.autostartDir));
    writeFile(autostart.entryPath(), autostart.entryText().toUtf8());
    QVERIFY(autostart.registered());

    AppModel m(dir_);
    m.setStartAtLogin(std::make_shared<LaunchAtLogin>(installed));
    m.applyLaunchAtLogin();  // already in line
    QVERIFY(autostart.registered());
    m.setLaunchAtLogin(false);
    QCOMPARE(readJson(cfg_).value("launch_at_login"), QJsonValue(false));
    QVERIFY(!QFileInfo::exists(autostart.entryPath()));
    m.setLaunchAtLogin(true);
    QCOMPARE(readJson(cfg_).value("launch_at_login"), QJsonValue(true));
    QVERIFY(autostart.registered());
}

void TstAppModel::langRule_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("lang");
    const QStringList en{"en-US", "pt-BR"};
    const QStringList pt{"pt-BR", "en-US"};
    QTest::newRow("pt wins over system") << "pt" << en << "pt";
    QTest::newRow("en wins over system") << "en" << pt << "en";
    QTest::newRow("system pt-BR") << "system" << pt << "pt";
    QTest::newRow("system en-US") << "system" << en << "en";
    QTest::newRow("upper-case PT falls through") << "PT" << en << "en";
    QTest::newRow("upper-case EN falls through") << "EN" << pt << "pt";
    QTest::newRow("fr falls through") << "fr" << pt << "pt";
    QTest::newRow("empty falls through") << "" << pt << "pt";
    QTest::newRow("PT-br is lowered") << "system" << QStringList{"PT-br"} << "pt";
    QTest::newRow("pt_PT") << "system" << QStringList{"pt_PT"} << "pt";
    QTest::newRow("bare pt") << "system" << QStringList{"pt"} << "pt";
    QTest::newRow("en-GB") << "system" << QStringList{"en-GB", "pt"} << "en";
    QTest::newRow("es") << "system" << QStringList{"es", "pt-BR"} << "en";
    QTest::newRow("only the first entry counts") << "system" << QStringList{"de", "pt"} << "en";
    QTest::newRow("empty list") << "system" << QStringList{} << "en";
    QTest::newRow("empty first entry") << "system" << QStringList{""} << "en";
}

void TstAppModel::langRule() {
    QFETCH(QString, language);
    QFETCH(QStringList, preferred);
    QFETCH(QString, lang);
    QCOMPARE(AppModel::langFor(language, preferred), lang);
}

// The system's preferred languages come from the locale environment of the process, which Qt
// reads once; each case therefore runs in a fresh copy of this program.
void TstAppModel::langFollowsEnvironment_data() {
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lang");
    QTest::newRow("LANGUAGE pt_BR") << QStringList{"LANGUAGE=pt_BR", "LANG=en_US.UTF-8"} << "system"
                                    << "pt";
    QTest::newRow("LANGUAGE list, pt first")
        << QStringList{"LANGUAGE=pt_PT:en", "LANG=C.UTF-8"} << "system"
        << "pt";
    QTest::newRow("LANGUAGE en_GB") << QStringList{"LANGUAGE=en_GB", "LANG=pt_BR.UTF-8"} << "system"
                                    << "en";
    QTest::newRow("LANG pt_BR") << QStringList{"LANG=pt_BR.UTF-8"} << "system"
                                << "pt";
    QTest::newRow("LC_ALL es") << QStringList{"LC_ALL=es_ES.UTF-8"} << "system"
                               << "en";
    QTest::newRow("stored en beats pt system") << QStringList{"LANGUAGE=pt_BR"} << "en"
                                               << "en";
    QTest::newRow("stored fr follows pt system") << QStringList{"LANGUAGE=pt_BR"} << "fr"
                                                 << "pt";
}

void TstAppModel::langFollowsEnvironment() {
    QFETCH(QStringList, env);
    QFETCH(QString, language);
    QFETCH(QString, lang);
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) pe.remove(v);
    for (const QString& kv : env) pe.insert(kv.section('=', 0, 0), kv.section('=', 1));
    pe.insert("CORVA_TST_PRINT_LANG", dir_);
    pe.insert("CORVA_TST_LANGUAGE", language);
    QProcess p;
    p.setProcessEnvironment(pe);
    p.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()).trimmed(), lang);
}

void TstAppModel::iconState_data() {
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("accessibilityOK");
    QTest::addColumn<AppModel::IconState>("state");
    QTest::newRow("tracking") << false << true << AppModel::IconState::tracking;
    QTest::newRow("no permission") << false << false << AppModel::IconState::noPermission;
    QTest::newRow("paused with permission") << true << true << AppModel::IconState::paused;
    QTest::newRow("paused without permission") << true << false << AppModel::IconState::paused;
}

void TstAppModel::iconState() {
    QFETCH(bool, paused);
    QFETCH(bool, accessibilityOK);
    QFETCH(AppModel::IconState, state);
    AppModel m(dir_);
    m.setPaused(paused);
    m.setAccessibilityOK(accessibilityOK);
    QCOMPARE(m.iconState(), state);
    QCOMPARE(m.property("iconState").value<AppModel::IconState>(), state);
}

int main(int argc, char** argv) {
    // Child mode of langFollowsEnvironment: print the model's language and leave.
    if (qEnvironmentVariableIsSet("CORVA_TST_PRINT_LANG")) {
        QCoreApplication app(argc, argv);
        AppModel m(qEnvironmentVariable("CORVA_TST_PRINT_LANG"));
        m.setLanguage(qEnvironmentVariable("CORVA_TST_LANGUAGE"));
        std::fputs(qPrintable(m.lang() + "\n"), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TstAppModel t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_appmodel.moc"
