#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "TempHome.h"
#include "platform/linux/LaunchAtLogin.h"

using corva::LaunchAtLogin;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kForeignEntry = "[Desktop Entry]\nType=Application\nExec=/opt/old/corva-agent\n";

}  // namespace

class TstLaunchAtLogin : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void standsAside_data();
    void standsAside();
    void enableThenDisable();
    void firstLoginEntryIsHiddenOnceTheAgentRan_data();
    void firstLoginEntryIsHiddenOnceTheAgentRan();
    void registeredState_data();
    void registeredState();
    void disabledEntryIsRewritten();
    void installedThroughSymlink();
    void execLineQuoting_data();
    void execLineQuoting();
    void glibReadsTheEntry_data();
    void glibReadsTheEntry();
    void failureIsLoggedPlainly();
    void controlCharacterInPathRefused();
    void defaultPathsFollowXdg();

  private:
    std::unique_ptr<corva::test::TempHome> tmp_;
    LaunchAtLogin::Paths installed_;
};

void TstLaunchAtLogin::init() {
    tmp_ = std::make_unique<corva::test::TempHome>();
    QVERIFY(tmp_->isValid());
    const QString t = tmp_->path();
    installed_ = {t + "/prefix/bin", t + "/prefix/bin", "corva-agent", t + "/etc/marker.desktop",
                  t + "/config/autostart"};
    QVERIFY(QDir().mkpath(installed_.installBinDir));
    // Anything logged here would be a failure report; tests that expect one say so.
    QTest::failOnWarning(QRegularExpression(".*"));
}

void TstLaunchAtLogin::cleanup() {
    tmp_.reset();
}

// A build-tree run and a system-wide entry both leave the per-user entry as it is, whatever
// is wanted.
void TstLaunchAtLogin::standsAside_data() {
    QTest::addColumn<bool>("buildTree");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<bool>("entryBefore");
    QTest::addColumn<bool>("wanted");
    QTest::newRow("build tree, want on") << true << false << false << true;
    QTest::newRow("build tree, want off") << true << false << true << false;
    QTest::newRow("no program dir, want on") << false << false << false << true;
    QTest::newRow("marker, want on") << false << true << false << true;
    QTest::newRow("marker, want off") << false << true << true << false;
}

void TstLaunchAtLogin::standsAside() {
    QFETCH(bool, buildTree);
    QFETCH(bool, marker);
    QFETCH(bool, entryBefore);
    QFETCH(bool, wanted);
    LaunchAtLogin::Paths paths = installed_;
    if (buildTree) paths.programDir = tmp_->path() + "/build/CorvaAgent/shell";
    if (!buildTree && !marker) paths.programDir.clear();
    if (marker) writeFile(paths.systemMarker, kForeignEntry);
    const LaunchAtLogin l(paths);
    if (entryBefore) writeFile(l.entryPath(), kForeignEntry);

    l.apply(wanted);
    QCOMPARE(QFileInfo::exists(l.entryPath()), entryBefore);
    if (entryBefore) QCOMPARE(readFile(l.entryPath()), kForeignEntry);
    if (!entryBefore) QVERIFY(!QFileInfo::exists(paths.autostartDir));
}

void TstLaunchAtLogin::enableThenDisable() {
    const LaunchAtLogin l(installed_);
    QVERIFY(l.installed());
    QVERIFY(!l.registered());
    l.apply(true);
    QVERIFY(l.registered());
    const QByteArray text = readFile(l.entryPath());
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    QVERIFY2(
        text.contains("\nExec=" + QFile::encodeName(installed_.installBinDir) + "/corva-agent\n"),
        text.constData());
    // Its own entry, and the override that hides the package's first-login entry.
    QCOMPARE(QDir(installed_.autostartDir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{LaunchAtLogin::kFirstRunFileName, LaunchAtLogin::kEntryFileName}));

    // Already registered: the entry is left alone, even one another program wrote.
    writeFile(l.entryPath(), kForeignEntry);
    l.apply(true);
    QCOMPARE(readFile(l.entryPath()), kForeignEntry);

    l.apply(false);
    QVERIFY(!QFileInfo::exists(l.entryPath()));
    l.apply(false);  // nothing to remove: no failure
    QVERIFY(!l.registered());
}

// The package's system-wide entry starts the agent at a new user's first login; from then on
// the per-user entry alone decides, whichever way the switch stands.
void TstLaunchAtLogin::firstLoginEntryIsHiddenOnceTheAgentRan_data() {
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<bool>("overrideBefore");
    QTest::newRow("switch on") << true << false;
    QTest::newRow("switch off") << false << false;
    QTest::newRow("already hidden, switch on") << true << true;
}
void TstLaunchAtLogin::firstLoginEntryIsHiddenOnceTheAgentRan() {
    QFETCH(bool, wanted);
    QFETCH(bool, overrideBefore);
    const LaunchAtLogin l(installed_);
    const QByteArray mine = "[Desktop Entry]\nType=Application\nName=Mine\nHidden=true\n";
    if (overrideBefore) writeFile(l.firstRunOverridePath(), mine);
    l.apply(wanted);
    QCOMPARE(l.registered(), wanted);
    const QByteArray text = readFile(l.firstRunOverridePath());
    QVERIFY2(text.contains("\nHidden=true\n"), text.constData());
    if (overrideBefore) QCOMPARE(text, mine);
    // Switching later changes only the agent's own entry.
    l.apply(!wanted);
    QCOMPARE(l.registered(), !wanted);
    QVERIFY(readFile(l.firstRunOverridePath()).contains("\nHidden=true\n"));
}

void TstLaunchAtLogin::registeredState_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("registered");
    QTest::newRow("plain") << kForeignEntry << true;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("Hidden=true") << kForeignEntry + "Hidden=true\n" << false;
    QTest::newRow("Hidden = true, spaced") << kForeignEntry + "Hidden = true\n" << false;
    QTest::newRow("Hidden=false") << kForeignEntry + "Hidden=false\n" << true;
    QTest::newRow("gnome disabled") << kForeignEntry + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("gnome enabled") << kForeignEntry + "X-GNOME-Autostart-enabled=true\n" << true;
    QTest::newRow("Hidden in another group") << kForeignEntry + "[Desktop Action x]\nHidden=true\n"
                                             << true;
    QTest::newRow("commented out") << kForeignEntry + "# Hidden=true\n" << true;
    QTest::newRow("CRLF line ends") << QByteArray("[Desktop Entry]\r\nHidden=true\r\n") << false;
}

void TstLaunchAtLogin::registeredState() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, registered);
    const LaunchAtLogin l(installed_);
    writeFile(l.entryPath(), entry);
    QCOMPARE(l.registered(), registered);
}

void TstLaunchAtLogin::disabledEntryIsRewritten() {
    const LaunchAtLogin l(installed_);
    writeFile(l.entryPath(), kForeignEntry + "Hidden=true\n");
    l.apply(false);  // not registered already: stays as the user left it
    QVERIFY(QFileInfo::exists(l.entryPath()));
    l.apply(true);
    QVERIFY(l.registered());
    QCOMPARE(readFile(l.entryPath()), l.entryText().toUtf8());
}

void TstLaunchAtLogin::installedThroughSymlink() {
    LaunchAtLogin::Paths paths = installed_;
    QVERIFY(QFile::link(installed_.installBinDir, tmp_->path() + "/link"));
    paths.programDir = tmp_->path() + "/link";
    QVERIFY(LaunchAtLogin(paths).installed());
    paths.programDir = installed_.installBinDir + "/";
    QVERIFY(LaunchAtLogin(paths).installed());
    paths.programDir = installed_.installBinDir + "/sub";
    QVERIFY(!LaunchAtLogin(paths).installed());
}

// Exec is a command line (quoted, then escaped as a string, % doubled); TryExec is a plain
// string that names the program as it is. Line breaks never get this far: registering refuses
// them (controlCharacterInPathRefused).
void TstLaunchAtLogin::execLineQuoting_data() {
    QTest::addColumn<QString>("binDir");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("tryExec");
    QTest::newRow("plain") << "/usr/bin"
                           << "Exec=/usr/bin/corva-agent"
                           << "TryExec=/usr/bin/corva-agent";
    QTest::newRow("space") << "/opt/my apps"
                           << "Exec=\"/opt/my apps/corva-agent\""
                           << "TryExec=/opt/my apps/corva-agent";
    QTest::newRow("space at a name's start") << "/opt/ lead"
                                             << "Exec=\"/opt/ lead/corva-agent\""
                                             << "TryExec=/opt/ lead/corva-agent";
    QTest::newRow("dollar and backslash") << "/opt/$x\\y"
                                          << "Exec=\"/opt/\\\\$x\\\\\\\\y/corva-agent\""
                                          << "TryExec=/opt/$x\\\\y/corva-agent";
    QTest::newRow("quotes") << "/opt/say \"hi\" it's"
                            << "Exec=\"/opt/say \\\\\"hi\\\\\" it's/corva-agent\""
                            << "TryExec=/opt/say \"hi\" it's/corva-agent";
    QTest::newRow("percent") << "/opt/100%"
                             << "Exec=/opt/100%%/corva-agent"
                             << "TryExec=/opt/100%/corva-agent";
}

void TstLaunchAtLogin::execLineQuoting() {
    QFETCH(QString, binDir);
    QFETCH(QString, exec);
    QFETCH(QString, tryExec);
    LaunchAtLogin::Paths paths = installed_;
    paths.installBinDir = binDir;
    const QStringList lines = LaunchAtLogin(paths).entryText().split('\n');
    QVERIFY2(lines.contains(exec), qPrintable(lines.join(" | ")));
    QVERIFY2(lines.contains(tryExec), qPrintable(lines.join(" | ")));
}

// What a session's autostart actually reads: GLib loads the entry only when TryExec names an
// executable, and runs what Exec names. (GLib looks for Exec's program before it expands %%,
// so a folder with a percent sign is out of its reach whatever the entry says.)
void TstLaunchAtLogin::glibReadsTheEntry_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("space") << "my apps";
    QTest::newRow("quotes, dollar, backslash") << "say \"hi\" it's $x\\y";
    QTest::newRow("space at a name's start") << " lead";
}

void TstLaunchAtLogin::glibReadsTheEntry() {
    QFETCH(QString, folder);
    const QString python = QStringLiteral("/usr/bin/python3");
    const char* probe =
        "import sys, gi\n"
        "gi.require_version('Gio', '2.0')\n"
        "from gi.repository import Gio, GLib\n"
        "try:\n"
        "    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
        "except TypeError:\n"
        "    info = None\n"
        "if info is None:\n"
        "    print('rejected'); sys.exit(0)\n"
        "print(info.get_string('TryExec'))\n"
        "print(GLib.shell_parse_argv(info.get_commandline())[1][0])\n";
    QProcess check;
    check.start(python, {QStringLiteral("-c"), QStringLiteral("import gi; "
                                                              "gi.require_version('Gio', '2.0')")});
    if (!check.waitForFinished() || check.exitCode() != 0)
        QSKIP("Debian's python3-gi is not installed");

    LaunchAtLogin::Paths paths = installed_;
    paths.installBinDir = tmp_->path() + "/" + folder;
    paths.programDir = paths.installBinDir;
    const LaunchAtLogin l(paths);
    const QString program = l.installedProgram();
    writeFile(program, "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    l.apply(true);
    QVERIFY(l.registered());

    QProcess glib;
    glib.start(python, {QStringLiteral("-c"), QString::fromLatin1(probe), l.entryPath()});
    QVERIFY(glib.waitForFinished());
    QCOMPARE(glib.exitCode(), 0);
    const QStringList out = QString::fromUtf8(glib.readAllStandardOutput()).split('\n');
    QCOMPARE(out.value(0), program);
    QCOMPARE(out.value(1), program);
}

void TstLaunchAtLogin::failureIsLoggedPlainly() {
    // A file where the autostart folder should be stops even root. The path holds format
    // directives, which must come out as they are.
    LaunchAtLogin::Paths paths = installed_;
    paths.autostartDir = tmp_->path() + "/config/%s%n%d";
    writeFile(paths.autostartDir, "not a folder");
    const LaunchAtLogin l(paths);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^CorvaAgent: iniciar com o sistema falhou: .+" +
                                            QRegularExpression::escape("/config/%s%n%d")));
    l.apply(true);
    QVERIFY(!l.registered());

    // A folder in the entry's place is no entry, and the new one cannot replace it.
    const LaunchAtLogin l2(installed_);
    writeFile(l2.entryPath() + "/inner", "x");
    QVERIFY(!l2.registered());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^CorvaAgent: iniciar com o sistema falhou: "));
    l2.apply(true);
    QVERIFY(QFileInfo(l2.entryPath() + "/inner").isFile());
    // No entry of the agent's own beside the first-login override.
    QCOMPARE(QDir(installed_.autostartDir).entryList(QDir::Files | QDir::Hidden),
             QStringList{LaunchAtLogin::kFirstRunFileName});
}

// A line break in the program's path would end the Exec line early and smuggle in keys.
void TstLaunchAtLogin::controlCharacterInPathRefused() {
    LaunchAtLogin::Paths paths = installed_;
    paths.installBinDir = tmp_->path() + "/bin\nHidden=true";
    paths.programDir = paths.installBinDir;
    const LaunchAtLogin l(paths);
    QVERIFY(l.installed());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^CorvaAgent: iniciar com o sistema falhou: "));
    l.apply(true);
    QVERIFY(!QFileInfo::exists(l.entryPath()));
}

void TstLaunchAtLogin::defaultPathsFollowXdg() {
    LaunchAtLogin::Paths p = LaunchAtLogin::defaultPaths();
    QCOMPARE(p.autostartDir, tmp_->path() + "/config/autostart");
    QCOMPARE(p.systemMarker,
             QStringLiteral("/etc/xdg/autostart/tech.veldmark.corvane.agent.desktop"));
    QCOMPARE(p.programDir, QCoreApplication::applicationDirPath());
    // This test runs from the build tree, which never counts as installed.
    QVERIFY(!LaunchAtLogin(p).installed());

    qputenv("XDG_CONFIG_HOME", "relative/config");
    p = LaunchAtLogin::defaultPaths();
    QCOMPARE(p.autostartDir, tmp_->home() + "/.config/autostart");
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(LaunchAtLogin::defaultPaths().autostartDir, tmp_->home() + "/.config/autostart");
}

QTEST_GUILESS_MAIN(TstLaunchAtLogin)
#include "tst_launchatlogin.moc"
