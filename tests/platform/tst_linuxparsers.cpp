// The pure readers behind the Linux probes, from text: /proc files, desktop entries and
// the encodings of X text properties.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/LinuxProcessTimes.h"
#include "platform/linux/ProcParsers.h"
#include "platform/linux/XText.h"

using namespace corva;

Q_DECLARE_METATYPE(std::optional<quint64>)

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

}  // namespace

class TestLinuxParsers : public QObject {
    Q_OBJECT
  private slots:
    void procStat_data();
    void procStat();
    void processTimesFromFixtureTree();
    void flatpakInfo_data();
    void flatpakInfo();
    void snapCgroup_data();
    void snapCgroup();
    void desktopEntry_data();
    void desktopEntry();
    void localizedName_data();
    void localizedName();
    void indexPrecedenceAndLookups();
    void indexRebuildsWhenAFolderChanges();
    void indexRereadsAChangingFolderOncePerInterval();
    void indexCapsWhatAFolderMayHold_data();
    void indexCapsWhatAFolderMayHold();
    void indexKeepsOnlyNamesItCanShow();
    void xtext_data();
    void xtext();
};

void TestLinuxParsers::procStat_data() {
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<std::optional<quint64>>("ticks");
    const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 250 17 0 0 20 0 1 0 100 0 0";
    QTest::newRow("plain") << QByteArray("123 (bash)") + tail << std::optional<quint64>(267);
    QTest::newRow("spaces and parentheses in the name")
        << QByteArray("77 (Web Content (x) ) ok)") + tail << std::optional<quint64>(267);
    QTest::newRow("fake fields inside the name")
        << QByteArray("5 (a) S 1 2 3 4 5 6 7 8 9 10 999 999 0 0 x)") + tail
        << std::optional<quint64>(267);
    QTest::newRow("large counters")
        << QByteArray("9 (big) R 1 1 1 1 1 1 1 1 1 1 4294967296 4294967296 0 0")
        << std::optional<quint64>(8589934592ull);
    QTest::newRow("truncated") << QByteArray("9 (x) R 1 2 3 4 5 6 7 8 9 10 11")
                               << std::optional<quint64>();
    QTest::newRow("no closing parenthesis")
        << QByteArray("9 (x R 1 2 3") + tail << std::optional<quint64>();
    QTest::newRow("not numbers") << QByteArray("9 (x) R 1 2 3 4 5 6 7 8 9 10 a b 0")
                                 << std::optional<quint64>();
    QTest::newRow("counter beyond 64 bits")
        << QByteArray("9 (x) R 1 2 3 4 5 6 7 8 9 10 18446744073709551616 1 0")
        << std::optional<quint64>();
    QTest::newRow("tabs and a line break between fields")
        << QByteArray("9 (x)\tR 1 2 3 4 5 6 7 8 9 10\t250 \n17\n") << std::optional<quint64>(267);
    QTest::newRow("nothing after the name") << QByteArray("9 (x)") << std::optional<quint64>();
    QTest::newRow("empty") << QByteArray() << std::optional<quint64>();
}

void TestLinuxParsers::procStat() {
    QFETCH(QByteArray, stat);
    QFETCH(std::optional<quint64>, ticks);
    QCOMPARE(procfs::cpuTicksFromStat(stat), ticks);
}

void TestLinuxParsers::processTimesFromFixtureTree() {
    QTemporaryDir proc;
    writeFile(proc.filePath(QStringLiteral("42/stat")),
              "42 (my app) S 1 2 3 4 5 6 7 8 9 10 300 200 0 0 20 0 1 0 1 0 0\n");
    writeFile(proc.filePath(QStringLiteral("43/stat")), "garbage");
    LinuxProcessTimes times(proc.path());
    const quint64 perTick = 1000000000ull / quint64(sysconf(_SC_CLK_TCK));
    QCOMPARE(times.cpuNanos(42), std::optional<quint64>(500 * perTick));
    QCOMPARE(times.cpuNanos(43), std::optional<quint64>());
    QCOMPARE(times.cpuNanos(44), std::optional<quint64>());  // no such process
    QCOMPARE(times.cpuNanos(0), std::optional<quint64>());
    QCOMPARE(times.cpuNanos(-1), std::optional<quint64>());

    // The real /proc: this process has used some processor time, and it only grows.
    LinuxProcessTimes real;
    const auto a = real.cpuNanos(qint32(QCoreApplication::applicationPid()));
    QVERIFY(a.has_value());
    volatile quint64 spin = 0;
    for (int i = 0; i < 20000000; ++i) spin = spin + i;
    const auto b = real.cpuNanos(qint32(QCoreApplication::applicationPid()));
    QVERIFY(b.has_value() && *b >= *a);
}

void TestLinuxParsers::flatpakInfo_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("application") << QByteArray("[Application]\nname=org.gimp.GIMP\nruntime=x\n")
                                 << "org.gimp.GIMP";
    QTest::newRow("after other groups, spaces around =")
        << QByteArray("[Instance]\nname=wrong\n\n[Application]\nruntime=r\nname = org.x.Y \n")
        << "org.x.Y";
    QTest::newRow("runtime only") << QByteArray("[Runtime]\nname=org.gnome.Platform\n") << "";
    QTest::newRow("similar key") << QByteArray("[Application]\nnamespace=a\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestLinuxParsers::flatpakInfo() {
    QFETCH(QByteArray, text);
    QFETCH(QString, id);
    QCOMPARE(procfs::flatpakAppId(text), id);
}

void TestLinuxParsers::snapCgroup_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("scope with uuid")
        << QByteArray(
               "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
               "snap.firefox.firefox.0c7a1b2e-3d4f-4a5b-8c9d-0e1f2a3b4c5d.scope\n")
        << "firefox_firefox";
    QTest::newRow("older scope with pid")
        << QByteArray("12:pids:/user.slice/snap.code.code-4321.scope\n0::/x\n") << "code_code";
    QTest::newRow("dashed app, service")
        << QByteArray("0::/system.slice/snap.foo.my-daemon.service\n") << "foo_my-daemon";
    QTest::newRow("not a snap") << QByteArray("0::/user.slice/user-1000.slice/session-2.scope\n")
                                << "";
    QTest::newRow("snap word elsewhere") << QByteArray("0::/snapshots/a.scope\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestLinuxParsers::snapCgroup() {
    QFETCH(QByteArray, text);
    QFETCH(QString, id);
    QCOMPARE(procfs::snapAppId(text), id);
}

void TestLinuxParsers::desktopEntry_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("wmClass");
    QTest::newRow("basic") << QByteArray(
                                  "[Desktop Entry]\nType=Application\nName=Files\n"
                                  "StartupWMClass=Nautilus\nExec=nautilus %U\n")
                           << true << "Files"
                           << "Nautilus";
    QTest::newRow("comments, blanks, escapes")
        << QByteArray("# c\n\n[Desktop Entry]\n Type = Application \nName=A\\sB\\\\C;x\n") << true
        << "A B\\C;x"
        << "";
    QTest::newRow("action groups do not override")
        << QByteArray(
               "[Desktop Entry]\nType=Application\nName=Main\n"
               "[Desktop Action new]\nName=New Window\nStartupWMClass=Other\n")
        << true << "Main"
        << "";
    QTest::newRow("groups before the entry are skipped")
        << QByteArray("[Other]\nName=No\n[Desktop Entry]\nType=Application\nName=Yes\n") << true
        << "Yes"
        << "";
    QTest::newRow("hidden") << QByteArray(
                                   "[Desktop Entry]\nType=Application\nName=A\nHidden=true\n")
                            << false << ""
                            << "";
    QTest::newRow("a link") << QByteArray("[Desktop Entry]\nType=Link\nName=A\nURL=x\n") << false
                            << ""
                            << "";
    QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\n") << false << ""
                             << "";
    QTest::newRow("no group") << QByteArray("Type=Application\nName=A\n") << false << ""
                              << "";
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[\n=\n", 8) << false << ""
                                 << "";
}

void TestLinuxParsers::desktopEntry() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(QString, wmClass);
    const auto e = DesktopEntry::parse(text, QStringLiteral("some.id"));
    QCOMPARE(e.has_value(), valid);
    if (!e) return;
    QCOMPARE(e->id, QStringLiteral("some.id"));
    QCOMPARE(e->name, name);
    QCOMPARE(e->startupWMClass, wmClass);
}

void TestLinuxParsers::localizedName_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name");
    QTest::newRow("pt_BR exact") << "pt_BR"
                                 << "Editor de Texto (BR)";
    QTest::newRow("encoding ignored") << "pt_BR.UTF-8"
                                      << "Editor de Texto (BR)";
    QTest::newRow("pt_PT falls back to pt") << "pt_PT.UTF-8"
                                            << "Editor de Texto";
    QTest::newRow("pt") << "pt"
                        << "Editor de Texto";
    QTest::newRow("modifier") << "sr_RS@latin"
                              << "Uređivač";
    QTest::newRow("country and modifier") << "sr_RS.UTF-8@latin"
                                          << "Uređivač";
    QTest::newRow("other language") << "de_DE"
                                    << "Text Editor";
    QTest::newRow("C") << "C"
                       << "Text Editor";
}

void TestLinuxParsers::localizedName() {
    QFETCH(QString, locale);
    QFETCH(QString, name);
    const auto e = DesktopEntry::parse(
        "[Desktop Entry]\nType=Application\nName=Text Editor\n"
        "Name[pt]=Editor de Texto\nName[pt_BR]=Editor de Texto (BR)\n"
        "Name[sr@latin]=Uređivač\nName[de]=\n",
        QStringLiteral("x"));
    QVERIFY(e);
    QCOMPARE(e->localizedName(locale), name);
}

void TestLinuxParsers::indexPrecedenceAndLookups() {
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString sys = tmp.filePath(QStringLiteral("sys"));
    const QByteArray app = "[Desktop Entry]\nType=Application\n";
    writeFile(home + "/applications/org.example.Editor.desktop", app + "Name=Mine\n");
    writeFile(sys + "/applications/org.example.Editor.desktop", app + "Name=System\n");
    writeFile(sys + "/applications/kde/tool.desktop", app + "Name=Tool\nStartupWMClass=ToolWin\n");
    writeFile(home + "/applications/gone.desktop", app + "Name=Gone\nHidden=true\n");
    writeFile(sys + "/applications/gone.desktop", app + "Name=Still here\n");
    writeFile(sys + "/applications/notes.txt", "not an entry");

    DesktopEntryIndex index({home, sys, tmp.filePath(QStringLiteral("missing"))});
    QCOMPARE(index.size(), 2);
    QCOMPARE(index.byId(QStringLiteral("org.example.editor"))->name, QStringLiteral("Mine"));
    QCOMPARE(index.byId(QStringLiteral("kde-tool"))->id, QStringLiteral("kde-tool"));
    QCOMPARE(index.byStartupWMClass(QStringLiteral("toolwin"))->id, QStringLiteral("kde-tool"));
    QVERIFY(!index.byId(QStringLiteral("gone")));  // deleted by the user's own entry
    QVERIFY(!index.byId(QStringLiteral("tool")));
    QVERIFY(!index.byStartupWMClass(QString()));
}

void TestLinuxParsers::indexRebuildsWhenAFolderChanges() {
    QTemporaryDir tmp;
    const QString apps = tmp.filePath(QStringLiteral("applications"));
    QDir().mkpath(apps);
    DesktopEntryIndex index({tmp.path()});
    // Installed and removed at once: no interval between the two rescans.
    index.setRescanDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(10));
    QVERIFY(!index.byId(QStringLiteral("new")));
    const quint64 gen = index.generation();

    writeFile(apps + "/new.desktop", "[Desktop Entry]\nType=Application\nName=New\n");
    QTRY_VERIFY(index.byId(QStringLiteral("new")).has_value());
    QVERIFY(index.generation() > gen);

    QVERIFY(QFile::remove(apps + "/new.desktop"));
    QTRY_VERIFY(!index.byId(QStringLiteral("new")).has_value());

    // An applications folder that appears only later is noticed as well.
    QTemporaryDir late;
    DesktopEntryIndex lateIndex({late.path()});
    writeFile(late.filePath(QStringLiteral("applications/a.desktop")),
              "[Desktop Entry]\nType=Application\nName=A\n");
    QTRY_VERIFY(lateIndex.byId(QStringLiteral("a")).has_value());
}

// A program that keeps touching an applications folder: within the interval nothing is read
// again, and at its end one rebuild takes in every change, reading only the folder that changed.
void TestLinuxParsers::indexRereadsAChangingFolderOncePerInterval() {
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home/applications"));
    const QString sys = tmp.filePath(QStringLiteral("sys/applications"));
    const QString target = tmp.filePath(QStringLiteral("elsewhere/linked.desktop"));
    const QByteArray app = "[Desktop Entry]\nType=Application\nName=";
    writeFile(home + "/keep.desktop", app + "Keep\n");
    // What the link points at can change while the folder holding the link does not.
    writeFile(target, app + "Before\n");
    QVERIFY(QDir().mkpath(sys));
    QVERIFY(QFile::link(target, sys + "/linked.desktop"));
    DesktopEntryIndex index(
        {tmp.filePath(QStringLiteral("home")), tmp.filePath(QStringLiteral("sys"))});
    index.setRescanDelays(std::chrono::milliseconds(10), std::chrono::hours(1));
    const quint64 start = index.generation();

    writeFile(home + "/first.desktop", app + "First\n");
    QTRY_VERIFY(index.byId(QStringLiteral("first")).has_value());
    QCOMPARE(index.generation(), start + 1);

    writeFile(target, app + "After\n");
    for (int i = 0; i < 200; ++i) {
        writeFile(home + "/x.tmp", "x");
        QVERIFY(QFile::remove(home + "/x.tmp"));
        QCoreApplication::processEvents();
        QCOMPARE(index.generation(), start + 1);
    }
    writeFile(home + "/second.desktop", app + "Second\n");
    QTest::qWait(200);  // lets every change reach the index
    QCOMPARE(index.generation(), start + 1);
    QVERIFY(!index.byId(QStringLiteral("second")));

    index.setRescanDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(0));
    QTRY_VERIFY(index.byId(QStringLiteral("second")).has_value());
    QCOMPARE(index.generation(), start + 2);
    QCOMPARE(index.byId(QStringLiteral("keep"))->name, QStringLiteral("Keep"));
    QCOMPARE(index.byId(QStringLiteral("linked"))->name, QStringLiteral("Before"));
}

void TestLinuxParsers::indexCapsWhatAFolderMayHold_data() {
    QTest::addColumn<int>("folders");  // each with an equal share of the entries
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("fileBytes");
    QTest::addColumn<int>("indexed");
    const int big = 250 * 1024;
    QTest::newRow("too many entries") << 0 << DesktopEntryIndex::kMaxEntriesPerFolder + 5 << 0
                                      << DesktopEntryIndex::kMaxEntriesPerFolder;
    QTest::newRow("too many bytes") << 0 << int(DesktopEntryIndex::kMaxBytesPerFolder / big) + 5
                                    << big << int(DesktopEntryIndex::kMaxBytesPerFolder / big);
    QTest::newRow("too many folders") << DesktopEntryIndex::kMaxSubfoldersPerFolder + 5
                                      << DesktopEntryIndex::kMaxSubfoldersPerFolder + 5 << 0
                                      << DesktopEntryIndex::kMaxSubfoldersPerFolder;
}

// A folder of hostile size: the agent keeps what a desktop could hold and says so once; the
// cap is the folder's own, so the other folders are read in full.
void TestLinuxParsers::indexCapsWhatAFolderMayHold() {
    QFETCH(int, folders);
    QFETCH(int, files);
    QFETCH(int, fileBytes);
    QFETCH(int, indexed);
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home/applications"));
    QVERIFY(QDir().mkpath(home));
    for (int i = 0; i < files; ++i) {
        QByteArray text =
            "[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) + "\n";
        if (fileBytes > text.size())
            text += "#" + QByteArray(fileBytes - text.size() - 2, 'x') + "\n";
        const QString name = QStringLiteral("app%1.desktop").arg(i, 6, 10, QLatin1Char('0'));
        writeFile(folders ? QStringLiteral("%1/f%2/%3").arg(home).arg(i % folders).arg(name)
                          : home + QLatin1Char('/') + name,
                  text);
    }
    writeFile(tmp.filePath(QStringLiteral("sys/applications/system.desktop")),
              "[Desktop Entry]\nType=Application\nName=System\n");

    const QRegularExpression said(
        QStringLiteral("^CorvaAgent: .*%1").arg(QRegularExpression::escape(home)));
    QTest::ignoreMessage(QtWarningMsg, said);
    QTest::failOnWarning(said);
    DesktopEntryIndex index(
        {tmp.filePath(QStringLiteral("home")), tmp.filePath(QStringLiteral("sys"))});
    QCOMPARE(index.size(), indexed + 1);
    QVERIFY(index.byId(QStringLiteral("system")).has_value());

    // Read again after a change, it is still too big: nothing more is kept or said.
    index.setRescanDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(0));
    const quint64 gen = index.generation();
    writeFile(home + "/x.tmp", "x");
    QVERIFY(QFile::remove(home + "/x.tmp"));
    QTRY_VERIFY(index.generation() > gen);
    QCOMPARE(index.size(), indexed + 1);
}

void TestLinuxParsers::indexKeepsOnlyNamesItCanShow() {
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("applications/ed.desktop")),
              "[Desktop Entry]\nType=Application\nName=Editor\nName[pt]=Editor PT\n"
              "Name[pt_BR]=Editor BR\nName[de]=Bearbeiter\nName[sr@latin]=Uredjivac\n");
    qputenv("LC_ALL", "de_DE.UTF-8");
    DesktopEntryIndex index({tmp.path()});
    qunsetenv("LC_ALL");
    auto e = index.byId(QStringLiteral("ed"));
    QVERIFY(e);
    QCOMPARE(e->localizedNames.keys(), QStringList{QStringLiteral("de")});
    QCOMPARE(e->localizedName(QStringLiteral("de_DE.UTF-8")), QStringLiteral("Bearbeiter"));

    // A probe that shows names for another locale: that language's names come back.
    index.keepNamesFor(QStringLiteral("pt_BR.UTF-8"));
    e = index.byId(QStringLiteral("ed"));
    QVERIFY(e);
    QStringList kept = e->localizedNames.keys();
    kept.sort();
    QCOMPARE(kept,
             (QStringList{QStringLiteral("de"), QStringLiteral("pt"), QStringLiteral("pt_BR")}));
    QCOMPARE(e->localizedName(QStringLiteral("pt_BR.UTF-8")), QStringLiteral("Editor BR"));
    QCOMPARE(e->localizedName(QStringLiteral("pt_PT")), QStringLiteral("Editor PT"));
    QCOMPARE(e->localizedName(QStringLiteral("C")), QStringLiteral("Editor"));
}

void TestLinuxParsers::xtext_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");
    const int latin1 = int(xtext::Encoding::Latin1), utf8 = int(xtext::Encoding::Utf8),
              ct = int(xtext::Encoding::CompoundText);
    QTest::newRow("latin-1") << QByteArray("caf\xe9 \xb5") << latin1 << QStringLiteral(u"café µ");
    QTest::newRow("utf-8 spinner and size")
        << QByteArray(
               "\xe2\xa0\x8b npm run build \xe2\x80\x94 80\xc3\x97"
               "24")
        << utf8 << QStringLiteral(u"⠋ npm run build — 80×24");
    QTest::newRow("broken utf-8") << QByteArray(
                                         "a\xff"
                                         "b")
                                  << utf8 << QStringLiteral(u"a\uFFFDb");
    QTest::newRow("NUL separators dropped") << QByteArray("a\0b", 3) << latin1 << "ab";
    QTest::newRow("compound: latin-1 and utf-8 segments (as xterm writes it)")
        << QByteArray(
               "\x1b%G\xe2\xa0\x8b\x1b%@ Building \x1b%G\xe2\x80\x94\x1b%@ caf\xe9 80\xd7"
               "24")
        << ct << QStringLiteral(u"⠋ Building — café 80×24");
    QTest::newRow("compound: utf-8 to the end")
        << QByteArray("x \x1b%G\xc3\xa9") << ct << QStringLiteral(u"x é");
    QTest::newRow("compound: other 96-set in GR")
        << QByteArray("\x1b-B\xe9\x1b-A\xe9") << ct << QStringLiteral(u"\uFFFDé");
    QTest::newRow("compound: extended utf-8 segment")
        << QByteArray("a\x1b%/1\x80\x8autf-8\x02\xc3\xa9\xc3\xa9z") << ct
        << QStringLiteral(u"aééz");
    QTest::newRow("compound: truncated escape") << QByteArray("ok\x1b%") << ct << "ok";
    QTest::newRow("compound: extended length beyond the end")
        << QByteArray("a\x1b%/1\xff\xff") << ct << "a";
}

void TestLinuxParsers::xtext() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, text);
    QCOMPARE(xtext::decode(bytes, xtext::Encoding(encoding)), text);
}

QTEST_GUILESS_MAIN(TestLinuxParsers)
#include "tst_linuxparsers.moc"
