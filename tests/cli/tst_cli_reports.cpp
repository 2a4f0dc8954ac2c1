// The command line's parts on real files: the command words, one day of a real session
// database (midnight, a short day of a clock change, rows not uploaded), the state file.
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <thread>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include "cli/AgentState.h"
#include "cli/CommandLine.h"
#include "cli/StatusCommand.h"
#include "cli/TodayCommand.h"
#include "model/AppModel.h"
#include "storage/Store.h"

using corva::CommandLine;
using corva::TodayCommand;

class TestCliReports : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void commandWords_data();
    void commandWords();
    void oneDay_data();
    void oneDay();
    void controlCharactersOfTitlesAreNotPrinted();
    void stateFileRoundTrip();
    void stateFileTimes_data();
    void stateFileTimes();
    void stateFileRewrite_data();
    void stateFileRewrite();
    void stateFileReadWhileRewritten();
    void serverAddressIsShownWithoutCredentials_data();
    void serverAddressIsShownWithoutCredentials();
    void everyPortugueseTextIsCompiledIn();
};

void TestCliReports::initTestCase() {
    // A zone with a clock change, so that "a day" is not always 24 hours.
    qputenv("TZ", "Europe/Lisbon");
    tzset();
}

void TestCliReports::commandWords_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("error");
    using C = CommandLine::Command;
    QTest::newRow("nothing: the agent") << QStringList{} << int(C::Agent) << false << ""
                                        << "";
    QTest::newRow("Qt's own option: the agent")
        << QStringList{"-platform", "xcb"} << int(C::Agent) << false << ""
        << "";
    QTest::newRow("Qt's options, two dashes and =")
        << QStringList{"--platform", "xcb", "-style=Fusion", "-reverse", "-session", "1a2b"}
        << int(C::Agent) << false << ""
        << "";
    QTest::newRow("--help") << QStringList{"--help"} << int(C::Help) << false << ""
                            << "";
    QTest::newRow("-h") << QStringList{"-h"} << int(C::Help) << false << ""
                        << "";
    QTest::newRow("--version") << QStringList{"--version"} << int(C::Version) << false << ""
                               << "";
    QTest::newRow("mistyped --version")
        << QStringList{"--verison"} << int(C::Invalid) << false << ""
        << "unknown option --verison";
    QTest::newRow("a single dash") << QStringList{"-"} << int(C::Invalid) << false << ""
                                   << "unknown option -";
    QTest::newRow("unknown option after Qt's")
        << QStringList{"-platform", "xcb", "--jsn"} << int(C::Invalid) << false << ""
        << "unknown option --jsn";
    QTest::newRow("Qt's option's value taken for one")
        << QStringList{"-platform", "--help"} << int(C::Agent) << false << ""
        << "";
    QTest::newRow("Qt's option without its value")
        << QStringList{"-reverse", "-platform"} << int(C::Invalid) << false << ""
        << "option -platform needs a value";
    QTest::newRow("a word after Qt's options")
        << QStringList{"-reverse", "stauts"} << int(C::Invalid) << false << ""
        << "unknown command stauts";
    QTest::newRow("-platform=: not Qt's form")
        << QStringList{"-platform=xcb"} << int(C::Invalid) << false << ""
        << "unknown option -platform=xcb";
    QTest::newRow("status") << QStringList{"status"} << int(C::Status) << false << ""
                            << "";
    QTest::newRow("status --json")
        << QStringList{"status", "--json"} << int(C::Status) << true << ""
        << "";
    QTest::newRow("status --jsn") << QStringList{"status", "--jsn"} << int(C::Invalid) << false
                                  << ""
                                  << "status: unknown option --jsn";
    QTest::newRow("today") << QStringList{"today"} << int(C::Today) << false << ""
                           << "";
    QTest::newRow("today --date") << QStringList{"today", "--date", "2026-03-29"} << int(C::Today)
                                  << false << "2026-03-29"
                                  << "";
    QTest::newRow("today --date=")
        << QStringList{"today", "--date=2026-01-02"} << int(C::Today) << false << "2026-01-02"
        << "";
    QTest::newRow("today --date without a value")
        << QStringList{"today", "--date"} << int(C::Invalid) << false << ""
        << "today: --date needs a value";
    QTest::newRow("today --dat") << QStringList{"today", "--dat"} << int(C::Invalid) << false << ""
                                 << "today: unknown option --dat";
    QTest::newRow("today, no such day")
        << QStringList{"today", "--date", "2026-02-30"} << int(C::Invalid) << false << ""
        << "today: 2026-02-30 is not a date of the form YYYY-MM-DD";
    QTest::newRow("today, short form")
        << QStringList{"today", "--date", "2026-1-2"} << int(C::Invalid) << false << ""
        << "today: 2026-1-2 is not a date of the form YYYY-MM-DD";
    QTest::newRow("unknown word") << QStringList{"stauts"} << int(C::Invalid) << false << ""
                                  << "unknown command stauts";
}

void TestCliReports::commandWords() {
    QFETCH(QStringList, args);
    QFETCH(int, command);
    QFETCH(bool, json);
    QFETCH(QString, date);
    QFETCH(QString, error);
    const CommandLine c = CommandLine::parse(args);
    QCOMPARE(int(c.command), command);
    QCOMPARE(c.json, json);
    QCOMPARE(c.date ? c.date->toString(Qt::ISODate) : QString(), date);
    QCOMPARE(c.error, error);
}

void TestCliReports::oneDay_data() {
    QTest::addColumn<QString>("day");
    QTest::addColumn<double>("hours");  // length of that day
    QTest::newRow("an ordinary day") << "2026-01-15" << 24.0;
    QTest::newRow("the clocks go forward") << "2026-03-29" << 23.0;
    QTest::newRow("the clocks go back") << "2026-10-25" << 25.0;
}

void TestCliReports::oneDay() {
    QFETCH(QString, day);
    QFETCH(double, hours);
    const QDate date = QDate::fromString(day, Qt::ISODate);
    const double from = double(date.startOfDay().toSecsSinceEpoch());
    const double to = double(date.addDays(1).startOfDay().toSecsSinceEpoch());
    QCOMPARE(to - from, hours * 3600);

    QTemporaryDir dir;
    QList<qint64> uploaded;
    {
        corva::Store store(dir.path());
        auto add = [&store](double start, double end, const char* app, const char* title,
                            corva::ActivityState state) {
            corva::SessionRow row;
            row.startTS = start;
            row.endTS = end;
            row.bundleID = QString::fromLatin1(app).toLower();
            row.appName = QString::fromLatin1(app);
            row.windowTitle = QString::fromLatin1(title);
            row.state = state;
            row.samples = 1;
            return store.openSession(row);
        };
        using S = corva::ActivityState;
        // Across the midnight that begins the day: 100 s of it count.
        uploaded << add(from - 500, from + 100, "Gimp", "night.xcf", S::working);
        uploaded << add(from + 3600, from + 4200, "Gimp", "poster.xcf", S::working);
        add(from + 7200, from + 7500, "Thunderbird", "Inbox", S::communication);
        // A single sample: a session of no length, still one session.
        add(from + 8000, from + 8000, "Firefox", "News", S::offtask);
        // Across the midnight that ends the day: 200 s of it count.
        add(to - 200, to + 300, "Firefox", "Late news", S::offtask);
        // Other days.
        add(from - 4000, from - 3500, "Gimp", "yesterday.xcf", S::working);
        add(to + 10, to + 600, "Gimp", "tomorrow.xcf", S::working);
        store.markSynced(uploaded);
    }

    const TodayCommand::Report r = TodayCommand::collect(dir.filePath("corva.sqlite"), date);
    QVERIFY(r.database);
    QCOMPARE(r.sessions, 5);
    QCOMPARE(r.seconds, 100.0 + 600 + 300 + 0 + 200);
    QCOMPARE(r.notUploaded, 3);
    QCOMPARE(r.notUploadedSeconds, 500.0);
    QCOMPARE(r.states.size(), 6);
    QCOMPARE(r.states[0].key, QStringLiteral("working"));
    QCOMPARE(r.states[0].seconds, 700.0);
    QCOMPARE(r.states[2].seconds, 300.0);  // communication
    QCOMPARE(r.states[3].seconds, 200.0);  // offtask
    QCOMPARE(r.states[3].sessions, 2);
    QCOMPARE(r.applications.first().name, QStringLiteral("Gimp"));
    QCOMPARE(r.applications.first().notUploaded, 0);
    QCOMPARE(r.longest.first().title, QStringLiteral("poster.xcf"));
    QVERIFY(r.longest.first().uploaded);

    const QString text = TodayCommand::text(r);
    QVERIFY2(text.contains("Total 0:20:00 in 5 sessions"), qPrintable(text));
    QVERIFY2(text.contains("Not uploaded yet: 3 sessions, 0:08:20"), qPrintable(text));
    QVERIFY(!text.contains("yesterday.xcf"));
    QVERIFY(!text.contains("tomorrow.xcf"));
}

void TestCliReports::controlCharactersOfTitlesAreNotPrinted() {
    QTemporaryDir dir;
    const double now = double(QDateTime::currentSecsSinceEpoch());
    {
        corva::Store store(dir.path());
        corva::SessionRow row;
        row.startTS = now - 60;
        row.endTS = now;
        row.bundleID = QStringLiteral("xterm");
        row.appName = QStringLiteral("XTerm\x1b]0;owned\x07");
        row.windowTitle = QStringLiteral("a\x1b[2Jb\ncd\u009b");
        row.samples = 2;
        store.openSession(row);
    }
    const QString text = TodayCommand::text(
        TodayCommand::collect(dir.filePath("corva.sqlite"), QDate::currentDate()));
    for (const QChar c : text) QVERIFY(c == u'\n' || (c.unicode() >= 0x20 && c.unicode() != 0x9b));
    QVERIFY2(text.contains(u"a\uFFFD[2Jb\uFFFDcd\uFFFD"), qPrintable(text));
}

void TestCliReports::stateFileRoundTrip() {
    QTemporaryDir dir;
    corva::AgentState s;
    s.windowAccess = true;
    s.windowAccessThrough = QStringLiteral("X11");
    s.connectedAs = QStringLiteral("Ana Lima · pc");
    s.lastUpload = QDateTime::fromMSecsSinceEpoch(1'790'000'000'123, Qt::UTC);
    s.lastUploadOK = false;
    s.lastSuccess = QDateTime::fromMSecsSinceEpoch(1'789'999'000'000, Qt::UTC);
    s.databaseWritesFailing = true;
    const QString file = corva::AgentState::fileIn(dir.path());
    QVERIFY(s.write(file));
    QCOMPARE(corva::AgentState::read(file), std::optional(s));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // Nothing else is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"agent-state.json"});
    // Garbage reads as no state.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"window_access\": tr");
    f.close();
    QVERIFY(!corva::AgentState::read(file));
}

// The file's times are written as Qt writes a UTC time in ISO 8601 with milliseconds, whatever
// zone the time came in, and read back as the same instant.
void TestCliReports::stateFileTimes_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("readsBack");  // false: Qt writes no text for it, as before
    QTest::newRow("the epoch") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) << true;
    QTest::newRow("last millisecond of a leap day")
        << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC) << true;
    QTest::newRow("a local time") << QDateTime(QDate(2026, 7, 1), QTime(9, 5, 7, 40)) << true;
    QTest::newRow("an offset east of UTC across midnight")
        << QDateTime(QDate(2027, 1, 1), QTime(1, 30), Qt::OffsetFromUTC, 3 * 3600) << true;
    QTest::newRow("the last year ISO 8601 writes with four digits")
        << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 1), Qt::UTC) << true;
    QTest::newRow("a year beyond it")
        << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC) << false;
}

void TestCliReports::stateFileTimes() {
    QFETCH(QDateTime, time);
    QFETCH(bool, readsBack);
    QTemporaryDir dir;
    corva::AgentState s;
    s.lastUpload = time;
    const QJsonObject o = QJsonDocument::fromJson(s.toJson()).object();
    QCOMPARE(o.value(QLatin1String("last_upload")).toString(),
             time.toUTC().toString(Qt::ISODateWithMs));
    const QString file = corva::AgentState::fileIn(dir.path());
    QVERIFY(s.write(file));
    const std::optional<corva::AgentState> back = corva::AgentState::read(file);
    QVERIFY(back);
    QCOMPARE(back->lastUpload, readsBack ? std::optional(time) : std::nullopt);
}

// What is at the state file's path before a write: the agent's own file is rewritten where it
// is (one inode, whatever the new length); anything else is replaced, never written through.
void TestCliReports::stateFileRewrite_data() {
    QTest::addColumn<QString>("before");  // what the path holds
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("the agent's file, longer text before") << "own-longer" << true;
    QTest::newRow("the agent's file, shorter text before") << "own-shorter" << true;
    QTest::newRow("the agent's file with another mode") << "mode-0644" << false;
    QTest::newRow("a second name of another file") << "hard-link" << false;
    QTest::newRow("a link to another file") << "symlink" << false;
}

void TestCliReports::stateFileRewrite() {
    QFETCH(QString, before);
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString file = corva::AgentState::fileIn(dir.path());
    const QString other = dir.filePath("other");
    const QByteArray otherText = "not the agent's\n";
    {
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(otherText);
    }
    corva::AgentState s;
    s.connectedAs = before == "own-longer" ? QStringLiteral("Ana Lima · a much longer label")
                                           : QStringLiteral("Ana");
    s.lastUpload = QDateTime::fromMSecsSinceEpoch(1'790'000'000'123, Qt::UTC);
    if (before.startsWith("own") || before == "mode-0644") {
        QVERIFY(s.write(file));
        if (before == "mode-0644") QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    } else if (before == "hard-link") {
        QVERIFY(::chmod(QFile::encodeName(other).constData(), 0600) == 0);
        QVERIFY(::link(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) ==
                0);
    } else {
        QVERIFY(QFile::link(other, file));
    }
    struct stat was {};
    QCOMPARE(::lstat(QFile::encodeName(file).constData(), &was), 0);

    s.connectedAs =
        before == "own-longer" ? QStringLiteral("Ana") : QStringLiteral("Ana Lima · pc");
    s.lastUploadOK = true;
    s.lastUpload = s.lastUpload->addSecs(60);
    QVERIFY(s.write(file));
    QCOMPARE(corva::AgentState::read(file), std::optional(s));
    struct stat now {};
    QCOMPARE(::lstat(QFile::encodeName(file).constData(), &now), 0);
    QCOMPARE(now.st_ino == was.st_ino, inPlace);
    QVERIFY(S_ISREG(now.st_mode));
    QCOMPARE(now.st_mode & 0777, 0600u);
    QCOMPARE(qint64(now.st_size), s.toJson().size());
    // Nothing is written through a link, nor left beside the file.
    QFile f(other);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), otherText);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
             (QStringList{"agent-state.json", "other"}));
}

// `status` reads while the agent rewrites: every reading gives one of the states written, whole,
// however the lengths of the two alternate.
void TestCliReports::stateFileReadWhileRewritten() {
    QTemporaryDir dir;
    const QString file = corva::AgentState::fileIn(dir.path());
    corva::AgentState a, b;
    a.connectedAs = QStringLiteral("Ana");
    a.lastUpload = QDateTime::fromMSecsSinceEpoch(1'790'000'000'123, Qt::UTC);
    b.connectedAs = QStringLiteral("Ana Lima · a label some forty characters long");
    b.lastUpload = QDateTime::fromMSecsSinceEpoch(1'790'000'060'456, Qt::UTC);
    b.lastUploadOK = true;
    QVERIFY(a.write(file));
    std::atomic<bool> done = false;
    std::atomic<int> writes = 0;
    std::thread writer([&] {
        for (int i = 0; i < 20000 && !done; ++i, ++writes)
            if (!(i % 2 ? a : b).write(file)) break;
        done = true;
    });
    int readings = 0, wrong = 0;
    while (!done) {
        const std::optional<corva::AgentState> s = corva::AgentState::read(file);
        ++readings;
        if (s != a && s != b) ++wrong;
    }
    writer.join();
    QCOMPARE(writes.load(), 20000);
    QVERIFY(readings > 0);
    QCOMPARE(wrong, 0);
}

// A user name and password written into the address (by hand, or by an organisation's
// defaults) are never printed: the address shows without them, in the text and in --json.
void TestCliReports::serverAddressIsShownWithoutCredentials_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "https://ana:segredo@corva.example/"
                                       << "https://corva.example/";
    QTest::newRow("user only, with a port and a path") << "http://segredo@127.0.0.1:8080/base"
                                                       << "http://127.0.0.1:8080/base";
    QTest::newRow("an at sign in the password") << "https://ana:seg@redo@corva.example"
                                                << "https://corva.example";
    QTest::newRow("not a valid address") << "https://ana:segredo@[corva"
                                         << "https://[corva";
    QTest::newRow("none: shown as written") << " https://corva.example/ "
                                            << " https://corva.example/ ";
    QTest::newRow("an at sign in the path only") << "https://corva.example/a@b"
                                                 << "https://corva.example/a@b";
}

void TestCliReports::serverAddressIsShownWithoutCredentials() {
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    corva::AppModel model(dir.path());
    model.setServerURL(address);
    const corva::StatusCommand::Report r = corva::StatusCommand::collect(model, dir.path(), false);
    QCOMPARE(r.serverURL, shown);
    const QString text = corva::StatusCommand::text(r);
    const QByteArray json = corva::StatusCommand::json(r);
    QVERIFY2(text.contains(shown), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("segredo")), qPrintable(text));
    QVERIFY2(!json.contains("segredo"), json.constData());
}

void TestCliReports::everyPortugueseTextIsCompiledIn() {
    QTranslator pt;
    QVERIFY(pt.load(QStringLiteral(":/i18n/cli.qm")));
    QFile file(QStringLiteral(CORVA_SOURCE_DIR "/CorvaAgent/i18n/pt/cli.ts"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(file.readAll());
    QString context, source;
    int checked = 0;
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
            QVERIFY2(context.startsWith(u"corva::"), qPrintable(context));
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString text = xml.readElementText();
            QVERIFY2(!text.isEmpty(), qPrintable(source));
            QCOMPARE(pt.translate(context.toUtf8().constData(), source.toUtf8().constData()), text);
            ++checked;
        }
    }
    QVERIFY(!xml.hasError());
    QVERIFY(checked >= 60);
}

QTEST_GUILESS_MAIN(TestCliReports)
#include "tst_cli_reports.moc"
