#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <map>

#include "LogSyncCounter.h"
#include "TempHome.h"
#include "WriteLockHolder.h"
#include "capture/Sampler.h"
#include "storage/Store.h"

using namespace corva;

namespace {

class ScriptedWindow : public ActiveWindow {
  public:
    std::optional<Info> info;
    std::optional<Info> current() override { return info; }
};

class ScriptedIdle : public IdleMonitor {
  public:
    double idle = 0;
    bool locked = false;
    double idleSeconds() override { return idle; }
    bool screenLocked() override { return locked; }
};

class ScriptedTimes : public ProcessTimes {
  public:
    std::map<qint32, quint64> nanos;
    int asked = 0;
    std::optional<quint64> cpuNanos(qint32 pid) override {
        ++asked;
        const auto it = nanos.find(pid);
        if (it == nanos.end()) return std::nullopt;
        return it->second;
    }
};

ActiveWindow::Info app(const QString& bundle, const QString& title, qint32 pid = 42,
                       const QString& name = QStringLiteral("App")) {
    return ActiveWindow::Info{bundle, name, pid, title};
}

// Records every write the store makes, through a second connection's triggers.
void installWriteLog(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE writes(kind TEXT, row INTEGER);"
                 "CREATE TRIGGER log_ins AFTER INSERT ON sessions BEGIN "
                 "INSERT INTO writes VALUES('insert', NEW.id); END;"
                 "CREATE TRIGGER log_upd AFTER UPDATE ON sessions BEGIN "
                 "INSERT INTO writes VALUES('update', NEW.id); END;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

bool execOn(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QStringList writesOn(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_stmt* st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, "SELECT kind || ' ' || row FROM writes ORDER BY rowid;", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace

class TestSampler : public QObject {
    Q_OBJECT

    std::unique_ptr<corva::test::TempHome> tmp_;
    std::unique_ptr<Store> store_;
    ScriptedWindow window_;
    ScriptedIdle idle_;
    ScriptedTimes times_;
    double now_ = 0;
    std::unique_ptr<Sampler> sampler_;

    Sampler& sampler() { return *sampler_; }
    QList<Store::Unsynced> rows() { return store_->fetchUnsynced(100000); }
    void tickAt(double t) {
        now_ = t;
        sampler_->tick();
    }

  private slots:
    void init() {
        tmp_.reset(new corva::test::TempHome);
        QVERIFY(tmp_->isValid());
        store_.reset(new Store(tmp_->path() + "/db"));
        window_.info = app("com.adobe.photoshop", "photo.psd");
        idle_ = ScriptedIdle();
        times_ = ScriptedTimes();
        times_.nanos[42] = 0;
        now_ = 1'700'000'000.0;
        sampler_.reset(
            new Sampler(*store_, 3.0, {window_, idle_, times_}, [this] { return now_; }));
    }
    void cleanup() {
        sampler_.reset();
        store_.reset();
    }

    void firstTickOpensSession() {
        QCOMPARE(sampler().currentID(), -1);
        int updates = 0;
        sampler().onUpdate = [&](const Sample& s) {
            ++updates;
            QCOMPARE(s.timestamp, now_);
            QCOMPARE(s.state, ActivityState::working);
        };
        sampler().start();  // runs one tick at once
        QCOMPARE(updates, 1);
        QCOMPARE(sampler().currentID(), 1);
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].start, now_);
        QCOMPARE(r[0].end, now_);
        QCOMPARE(r[0].samples, 1);
        QCOMPARE(r[0].bundleID, QStringLiteral("com.adobe.photoshop"));
        QCOMPARE(r[0].category, QStringLiteral("work"));
        QCOMPARE(r[0].state, QStringLiteral("working"));
    }

    // What goes to the disk at once, against a power cut: a lock (a suspend may follow) and a
    // pause; a change of window or title only reaches the log, and the interval covers it.
    void durablePoints_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("synced");  // log syncs made by each step
        QTest::newRow("same window") << QStringList{"tick", "tick", "tick"} << QList<int>{1, 0, 0};
        QTest::newRow("window and title changes")
            << QStringList{"tick", "other window", "other title", "tick"} << QList<int>{1, 0, 0, 0};
        QTest::newRow("lock, then unlock")
            << QStringList{"tick", "lock", "tick", "unlock"} << QList<int>{1, 1, 0, 0};
        QTest::newRow("pause") << QStringList{"tick", "tick", "pause"} << QList<int>{1, 0, 1};
    }
    void durablePoints() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, synced);
        // Declared after the counter, so that they close before it goes, whatever the outcome.
        corva::test::LogSyncCounter counter;
        Store store(tmp_->path() + "/counted");
        Sampler sampler(store, 3.0, {window_, idle_, times_}, [this] { return now_; });
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps[i];
            if (step == QLatin1String("other window")) window_.info = app("org.gnu.emacs", "a.c");
            if (step == QLatin1String("other title")) window_.info->windowTitle = "b.c";
            if (step == QLatin1String("lock")) idle_.locked = true;
            if (step == QLatin1String("unlock")) idle_.locked = false;
            const int before = counter.syncs();
            now_ += 3;
            if (step == QLatin1String("pause"))
                sampler.flushCurrent();
            else
                sampler.tick();
            QVERIFY2(counter.syncs() - before == synced[i],
                     qPrintable(QStringLiteral("step %1 (%2): %3 syncs")
                                    .arg(i)
                                    .arg(step)
                                    .arg(counter.syncs() - before)));
        }
    }

    void foldsLikeSamples() {
        tickAt(100);
        times_.nanos[42] = 1'500'000'000;  // 50 % over the next 3 s
        tickAt(103);
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].samples, 2);
        QCOMPARE(r[0].end - r[0].start, 3.0);
        QCOMPARE(r[0].avgCPU, 25.0);
        QCOMPARE(r[0].maxCPU, 50.0);
        QCOMPARE(sampler().current()->sumCPU, 50.0);
    }

    void cpuFigures() {
        // 10, 40 and 20 percent over three 3-second intervals after a first reading.
        tickAt(0);
        quint64 total = 0;
        for (double pct : {10.0, 40.0, 20.0}) {
            total += quint64(pct / 100 * 3 * 1e9);
            times_.nanos[42] = total;
            tickAt(now_ + 3);
        }
        const auto& cur = *sampler().current();
        QCOMPARE(cur.maxCPU, 40.0);
        QCOMPARE(cur.sumCPU, 70.0);
        QCOMPARE(rows()[0].avgCPU, 70.0 / 4);
    }

    // The wall clock is stepped between two readings (NTP, a manual change, a resume); the
    // process used half a processor over the 3 s that really passed, which the monotonic
    // clock measures. The samples keep the wall clock's time.
    void cpuFiguresIgnoreWallClockSteps_data() {
        QTest::addColumn<double>("step");
        QTest::newRow("none") << 0.0;
        QTest::newRow("back 2.9 s") << -2.9;
        QTest::newRow("forward an hour") << 3600.0;
    }
    void cpuFiguresIgnoreWallClockSteps() {
        QFETCH(double, step);
        double wall = 1'700'000'000.0;
        double mono = 5000.0;
        Sampler s(
            *store_, 3.0, {window_, idle_, times_}, [&] { return wall; }, [&] { return mono; });
        s.tick();
        times_.nanos[42] = 1'500'000'000;
        wall += 3 + step;
        mono += 3;
        s.tick();
        QCOMPARE(s.current()->maxCPU, 50.0);
        QCOMPARE(s.current()->endTS, wall);
        const auto r = rows();
        QCOMPARE(r.last().maxCPU, 50.0);
        QCOMPARE(r.last().end, wall);
    }

    void cutAfter600Seconds() {
        for (int i = 0; i < 200; ++i) tickAt(i * 3.0);  // 0 .. 597
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows()[0].samples, 200);
        tickAt(600);
        const auto r = rows();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].end, 597.0);
        QCOMPARE(r[0].samples, 200);
        QCOMPARE(r[1].start, 600.0);
        QCOMPARE(r[1].samples, 1);
    }

    void secondTick_data() {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("idle");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("secondState");
        // First tick: com.adobe.photoshop, "photo.psd", present, unlocked.
        QTest::newRow("same everything") << "com.adobe.photoshop"
                                         << "photo.psd"
                                         << "App" << 0.0 << false << 3.0 << 1 << "working";
        QTest::newRow("only the name differs")
            << "com.adobe.photoshop"
            << "photo.psd"
            << "Other name" << 0.0 << false << 3.0 << 1 << "working";
        QTest::newRow("spinner glyph only") << "com.adobe.photoshop"
                                            << "◐ photo.psd"
                                            << "App" << 0.0 << false << 3.0 << 1 << "working";
        QTest::newRow("trailing size only") << "com.adobe.photoshop"
                                            << "photo.psd — 6000 × 4000"
                                            << "App" << 0.0 << false << 3.0 << 1 << "working";
        QTest::newRow("slept two minutes") << "com.adobe.photoshop"
                                           << "photo.psd"
                                           << "App" << 0.0 << false << 120.0 << 1 << "working";
        QTest::newRow("other title") << "com.adobe.photoshop"
                                     << "other.psd"
                                     << "App" << 0.0 << false << 3.0 << 2 << "working";
        QTest::newRow("other application") << "org.mozilla.firefox"
                                           << "photo.psd"
                                           << "App" << 0.0 << false << 3.0 << 2 << "offtask";
        QTest::newRow("went idle") << "com.adobe.photoshop"
                                   << "photo.psd"
                                   << "App" << 180.0 << false << 3.0 << 2 << "idle";
        QTest::newRow("locked") << "com.adobe.photoshop"
                                << "photo.psd"
                                << "App" << 0.0 << true << 3.0 << 2 << "locked";
        QTest::newRow("title case differs") << "com.adobe.photoshop"
                                            << "Photo.psd"
                                            << "App" << 0.0 << false << 3.0 << 2 << "working";
    }
    void secondTick() {
        QFETCH(QString, bundle);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(double, idle);
        QFETCH(bool, locked);
        QFETCH(double, gap);
        QFETCH(int, rows);
        QFETCH(QString, secondState);
        tickAt(0);
        window_.info = app(bundle, title, 42, name);
        idle_.idle = idle;
        idle_.locked = locked;
        tickAt(gap);
        const auto r = this->rows();
        QCOMPARE(r.size(), rows);
        QCOMPARE(r.last().state, secondState);
        QCOMPARE(r[0].appName, QStringLiteral("App"));  // the first name is kept
        QCOMPARE(r[0].end, rows == 1 ? gap : 0.0);
        QCOMPARE(sampler().currentID(), r.last().id);
    }

    // A window controls its own title: whatever it sets, what is stored (and later uploaded)
    // stays small, cut where a character ends.
    void titlesAreBounded_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("stored");
        const qsizetype cap = Sampler::kMaxTitleLength;
        const QString emoji = QString::fromUtf8("🙂");
        QTest::newRow("ordinary") << QStringLiteral("Relatório — Final.docx")
                                  << QStringLiteral("Relatório — Final.docx");
        QTest::newRow("exactly the bound") << QString(cap, u'a') << QString(cap, u'a');
        QTest::newRow("huge ASCII") << QString(65536, u'a') << QString(cap, u'a');
        // The pair would straddle the bound: it goes whole, not half.
        QTest::newRow("emoji across the bound")
            << QString(cap - 1, u'a') + emoji + QString(60000, u'b') << QString(cap - 1, u'a');
        QTest::newRow("emoji just inside the bound")
            << QString(cap - 2, u'a') + emoji + QString(60000, u'b')
            << QString(cap - 2, u'a') + emoji;
        // "e" and a combining acute accent are one character on screen.
        QTest::newRow("accent across the bound")
            << QString(cap - 1, u'a') + QStringLiteral(u"e\u0301") + QString(60000, u'b')
            << QString(cap - 1, u'a');
        QTest::newRow("huge, control characters")
            << QString(65536, QChar(0x01)) << QString(cap, QChar(0x01));
        // Glyph removal and white-space collapse still apply before the bound.
        QTest::newRow("huge, spinners and spaces")
            << QStringLiteral(u"⠋ ") + QString(3000, u'x') + QStringLiteral("    ") +
                   QString(60000, u'y')
            << QString(3000, u'x').left(cap);
    }
    void titlesAreBounded() {
        QFETCH(QString, raw);
        QFETCH(QString, stored);
        window_.info = app("com.adobe.photoshop", raw);
        tickAt(0);
        tickAt(3);
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].samples, 2);
        QCOMPARE(r[0].windowTitle.size(), stored.size());
        QCOMPARE(r[0].windowTitle, stored);
    }

    // The application's identifier and name come from the window as well (WM_CLASS, app_id).
    void identifiersAreBounded_data() {
        QTest::addColumn<QString>("rawID");
        QTest::addColumn<QString>("rawName");
        QTest::addColumn<QString>("storedID");
        QTest::addColumn<QString>("storedName");
        const qsizetype id = Sampler::kMaxBundleIDLength;
        const qsizetype name = Sampler::kMaxAppNameLength;
        const QString emoji = QString::fromUtf8("🙂");
        const QString accent = QStringLiteral(u"e\u0301");
        QTest::newRow("ordinary") << "org.gnome.TextEditor"
                                  << "Editor de Texto"
                                  << "org.gnome.TextEditor"
                                  << "Editor de Texto";
        QTest::newRow("unknown") << "unknown"
                                 << "unknown"
                                 << "unknown"
                                 << "unknown";
        QTest::newRow("exactly the bound")
            << QString(id, u'i') << QString(name, u'n') << QString(id, u'i') << QString(name, u'n');
        QTest::newRow("huge") << QString(65536, u'i') << QString(65536, u'n') << QString(id, u'i')
                              << QString(name, u'n');
        // The name falls back to the identifier when the application has none: still alike.
        QTest::newRow("huge, name is the identifier")
            << QString(65536, u'i') << QString(65536, u'i') << QString(id, u'i')
            << QString(name, u'i');
        QTest::newRow("emoji across the bound")
            << QString(id - 1, u'i') + emoji + QString(60000, u'x')
            << QString(name - 1, u'n') + emoji + QString(60000, u'x') << QString(id - 1, u'i')
            << QString(name - 1, u'n');
        QTest::newRow("accent across the bound")
            << QString(id - 1, u'i') + accent + QString(60000, u'x')
            << QString(name - 1, u'n') + accent + QString(60000, u'x') << QString(id - 1, u'i')
            << QString(name - 1, u'n');
        QTest::newRow("accent just inside the bound")
            << QString(id - 2, u'i') + accent + QString(60000, u'x')
            << QString(name - 2, u'n') + accent + QString(60000, u'x')
            << QString(id - 2, u'i') + accent << QString(name - 2, u'n') + accent;
    }
    void identifiersAreBounded() {
        QFETCH(QString, rawID);
        QFETCH(QString, rawName);
        QFETCH(QString, storedID);
        QFETCH(QString, storedName);
        Sample seen;
        sampler().onUpdate = [&](const Sample& s) { seen = s; };
        window_.info = app(rawID, "photo.psd", 42, rawName);
        tickAt(0);
        // A change past the bound is no change: still the same session.
        const auto past = [](const QString& raw, const QString& stored) {
            return raw.size() > stored.size() ? raw + QStringLiteral("2") : raw;
        };
        window_.info = app(past(rawID, storedID), "photo.psd", 42, past(rawName, storedName));
        tickAt(3);
        QCOMPARE(seen.bundleID, storedID);
        QCOMPARE(seen.appName, storedName);
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].samples, 2);
        QCOMPARE(r[0].bundleID.size(), storedID.size());
        QCOMPARE(r[0].bundleID, storedID);
        QCOMPARE(r[0].appName, storedName);
    }

    // A window that rewrites a huge title every tick, the change past the bound: one session
    // that grows, not a new huge row a tick.
    void hugeTitlesThatDifferPastTheBoundShareASession() {
        const QString head(Sampler::kMaxTitleLength, u'h');
        for (int i = 0; i < 10; ++i) {
            window_.info =
                app("org.example.flood", head + QString::number(i) + QString(60000, u't'));
            tickAt(i * 3.0);
        }
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].samples, 10);
        QCOMPARE(r[0].windowTitle, head);
    }

    void separatorsInNamesDoNotJoinSessions() {
        // Both texts come from the window; joined with "|" they would read the same.
        window_.info = app("p", "q|offtask|t");
        tickAt(0);
        window_.info = app("p|offtask|q", "t");
        tickAt(3);
        const auto r = rows();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].bundleID, QStringLiteral("p"));
        QCOMPARE(r[1].bundleID, QStringLiteral("p|offtask|q"));
        QCOMPARE(r[0].state, r[1].state);
    }
    // Only the wall clock to go by: a clock that went back was set back.
    void clockSetBackStartsNewSession() {
        tickAt(1000);
        tickAt(1003);
        tickAt(900);  // the wall clock was corrected by 103 s
        tickAt(903);
        const auto r = rows();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].start, 1000.0);
        QCOMPARE(r[0].end, 1003.0);
        // Not before the end of the first: the time from 900 on is already taken.
        QCOMPARE(r[1].start, 1003.0);
        QCOMPARE(r[1].end, 1003.0);
        QCOMPARE(r[1].samples, 2);
    }

    // 15 ticks of one window, 3 s apart on every clock but for one step after the fifth (and,
    // for "undone", the opposite step of the wall clock after the tenth). Whatever the clocks
    // do, the stored sessions never overlap, never end before they start, never last 600 s or
    // more, and never last longer than the time that really passed between their first and
    // last samples.
    void wallClockSteps_data() {
        QTest::addColumn<double>("wallStep");
        QTest::addColumn<double>("bootStep");
        QTest::addColumn<double>("monoStep");
        QTest::addColumn<bool>("undone");
        QTest::addColumn<QList<int>>("samples");
        QTest::newRow("none") << 0.0 << 0.0 << 0.0 << false << QList<int>{15};
        QTest::newRow("back 120 s") << -120.0 << 0.0 << 0.0 << false << QList<int>{5, 10};
        QTest::newRow("back 120 s, then forward again")
            << -120.0 << 0.0 << 0.0 << true << QList<int>{5, 5, 5};
        // Within the slack: the session goes on, a little shorter than the time it took.
        QTest::newRow("back 2 s") << -2.0 << 0.0 << 0.0 << false << QList<int>{15};
        QTest::newRow("back 5 s") << -5.0 << 0.0 << 0.0 << false << QList<int>{5, 10};
        QTest::newRow("forward 5 s") << 5.0 << 0.0 << 0.0 << false << QList<int>{5, 10};
        QTest::newRow("forward 1 h") << 3600.0 << 0.0 << 0.0 << false << QList<int>{5, 10};
        // Time that really passed: the 600 s bound cuts the session.
        QTest::newRow("700 s on every clock")
            << 700.0 << 700.0 << 700.0 << false << QList<int>{5, 10};
        // A suspend: the monotonic clock stands still, the others count it. A short one is
        // bridged, as any gap under 600 s; a long one is cut by the 600 s bound.
        QTest::newRow("suspended 2 min") << 120.0 << 120.0 << 0.0 << false << QList<int>{15};
        QTest::newRow("suspended 15 min") << 900.0 << 900.0 << 0.0 << false << QList<int>{5, 10};
    }
    void wallClockSteps() {
        QFETCH(double, wallStep);
        QFETCH(double, bootStep);
        QFETCH(double, monoStep);
        QFETCH(bool, undone);
        QFETCH(QList<int>, samples);
        double wall = 1'700'000'000.0, boot = 8000.0, mono = 5000.0;
        Sampler s(
            *store_, 3.0, {window_, idle_, times_}, [&] { return wall; }, [&] { return mono; },
            [&] { return boot; });
        QList<double> boots;
        for (int i = 0; i < 15; ++i) {
            if (i > 0) {
                wall += 3;
                boot += 3;
                mono += 3;
            }
            if (i == 5) {
                wall += wallStep;
                boot += bootStep;
                mono += monoStep;
            }
            if (i == 10 && undone) wall -= wallStep;
            boots << boot;
            s.tick();
        }
        s.flushCurrent();
        const auto r = rows();
        QList<int> counts;
        for (const auto& row : r) counts << int(row.samples);
        QCOMPARE(counts, samples);
        int first = 0;
        for (qsizetype i = 0; i < r.size(); ++i) {
            const double length = r[i].end - r[i].start;
            const double passed = boots[first + r[i].samples - 1] - boots[first];
            first += r[i].samples;
            QVERIFY2(length >= 0, qPrintable(QString::number(i)));
            QVERIFY2(length < 600, qPrintable(QString::number(length)));
            QVERIFY2(length <= passed,
                     qPrintable(QStringLiteral("%1 > %2").arg(length).arg(passed)));
            if (i > 0)
                QVERIFY2(r[i].start >= r[i - 1].end,
                         qPrintable(QStringLiteral("%1 starts %2 s before %3 ends")
                                        .arg(i)
                                        .arg(r[i - 1].end - r[i].start)
                                        .arg(i - 1)));
        }
    }

    void idleAtEndGrows() {
        tickAt(0);
        for (double idle : {180.0, 183.0, 186.0}) {
            idle_.idle = idle;
            tickAt(now_ + 3);
        }
        const auto r = rows();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[1].state, QStringLiteral("idle"));
        QCOMPARE(r[1].samples, 3);
        QCOMPARE(r[1].idleAtEnd, 186.0);
    }

    void nonFiniteIdleCountsAsZero_data() {
        QTest::addColumn<double>("idle");
        QTest::newRow("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    }
    void nonFiniteIdleCountsAsZero() {
        QFETCH(double, idle);
        idle_.idle = idle;
        Sample seen;
        sampler().onUpdate = [&](const Sample& s) { seen = s; };
        tickAt(0);
        QCOMPARE(seen.idleSeconds, 0.0);
        QCOMPARE(seen.state, ActivityState::working);
        QCOMPARE(rows()[0].idleAtEnd, 0.0);
    }

    void nothingFrontmost_data() {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("state");
        QTest::newRow("unlocked") << false << "offtask";
        QTest::newRow("locked") << true << "locked";
    }
    void nothingFrontmost() {
        QFETCH(bool, locked);
        QFETCH(QString, state);
        window_.info.reset();
        idle_.locked = locked;
        Sample seen;
        sampler().onUpdate = [&](const Sample& s) { seen = s; };
        tickAt(0);
        QCOMPARE(seen.bundleID, QStringLiteral("locked"));
        QCOMPARE(seen.appName, QStringLiteral(u"\u2014"));
        QCOMPARE(seen.windowTitle, QString());
        QCOMPARE(seen.category, AppCategory::other);
        QCOMPARE(seen.cpuPercent, 0.0);
        QCOMPARE(times_.asked, 0);
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].state, state);
        QCOMPARE(r[0].appName, QStringLiteral(u"\u2014"));
    }

    void noPidNoReading() {
        window_.info = app("unknown", "", 0, "unknown");
        tickAt(0);
        QCOMPARE(times_.asked, 0);
        QCOMPARE(rows()[0].bundleID, QStringLiteral("unknown"));
    }

    void pauseFlushesAndSkips() {
        installWriteLog(store_->path());
        bool paused = false;
        int updates = 0;
        sampler().isPaused = [&] { return paused; };
        sampler().onUpdate = [&](const Sample&) { ++updates; };
        tickAt(0);
        tickAt(3);
        QCOMPARE(writesOn(store_->path()), (QStringList{"insert 1", "update 1"}));

        paused = true;
        tickAt(6);  // writes the open session once more and closes it
        QVERIFY(!sampler().current());
        QCOMPARE(sampler().currentID(), -1);
        tickAt(9);
        tickAt(12);
        QCOMPARE(updates, 2);
        QCOMPARE(writesOn(store_->path()), (QStringList{"insert 1", "update 1", "update 1"}));
        QCOMPARE(rows()[0].end, 3.0);

        paused = false;
        tickAt(15);  // same key, yet a new session after a pause
        QCOMPARE(updates, 3);
        QCOMPARE(sampler().currentID(), 2);
        QCOMPARE(rows().size(), 2);
    }

    void noWindowAccessStoresNothing() {
        installWriteLog(store_->path());
        bool access = true;
        int updates = 0;
        sampler().canObserve = [&] { return access; };
        sampler().onUpdate = [&](const Sample&) { ++updates; };
        tickAt(0);
        QCOMPARE(writesOn(store_->path()), (QStringList{"insert 1"}));

        // Nothing frontmost is what a compositor without a backend reports; without access it
        // must not become the "locked" pseudo-application, nor anything else.
        access = false;
        window_.info.reset();
        times_.asked = 0;
        tickAt(3);  // the open session is written once more and closed
        QVERIFY(!sampler().current());
        tickAt(6);
        tickAt(9);
        QCOMPARE(writesOn(store_->path()), (QStringList{"insert 1", "update 1"}));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows()[0].end, 0.0);
        QCOMPARE(updates, 1);
        QCOMPARE(times_.asked, 0);

        access = true;
        window_.info = app("com.adobe.photoshop", "photo.psd");
        tickAt(12);
        QCOMPARE(rows().size(), 2);
        QCOMPARE(updates, 2);
    }

    void flushWritesOnceAndClears() {
        installWriteLog(store_->path());
        sampler().flushCurrent();  // nothing open: nothing written
        QVERIFY(writesOn(store_->path()).isEmpty());
        tickAt(0);
        tickAt(3);
        sampler().flushCurrent();
        QCOMPARE(writesOn(store_->path()), (QStringList{"insert 1", "update 1", "update 1"}));
        QVERIFY(!sampler().current());
        QCOMPARE(sampler().currentID(), -1);
        QCOMPARE(rows()[0].samples, 2);
    }

    void keyChangeWritesTheOldRowOnceMore() {
        installWriteLog(store_->path());
        tickAt(0);
        window_.info = app("com.apple.mail", "Inbox");
        tickAt(3);
        QCOMPARE(writesOn(store_->path()), (QStringList{"insert 1", "update 1", "insert 2"}));
        const auto r = rows();
        QCOMPARE(r[0].end, 0.0);
        QCOMPARE(r[1].state, QStringLiteral("communication"));
    }

    void failingInsertKeepsSessionInMemory() {
        installWriteLog(store_->path());
        QVERIFY(execOn(store_->path(),
                       "CREATE TRIGGER refuse BEFORE INSERT ON sessions "
                       "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"));
        tickAt(0);
        tickAt(3);
        QCOMPARE(sampler().currentID(), -1);
        QVERIFY(sampler().current());
        QCOMPARE(sampler().current()->samples, 2);
        QVERIFY(rows().isEmpty());
        QVERIFY(writesOn(store_->path()).isEmpty());
        sampler().flushCurrent();
        QVERIFY(writesOn(store_->path()).isEmpty());

        // Once the database takes rows again, the session the pause closed goes in first, whole,
        // and then the next one.
        QVERIFY(execOn(store_->path(), "DROP TRIGGER refuse;"));
        tickAt(6);
        QCOMPARE(sampler().currentID(), 2);
        const auto r = rows();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].id, 1);
        QCOMPARE(r[0].samples, 2);
        QCOMPARE(r[0].end, 3.0);
        QCOMPARE(r[1].start, 6.0);
    }

    // A session whose insert met a locked database stays in memory and is written whole by
    // the first write after the lock has gone: the next tick, or the flush at a pause or quit.
    void lockedInsertIsWrittenLater_data() {
        QTest::addColumn<bool>("flush");
        QTest::newRow("next tick") << false;
        QTest::newRow("flush") << true;
    }
    void lockedInsertIsWrittenLater() {
        QFETCH(bool, flush);
        const double start = now_;
        {
            // Held until the block ends: each write meanwhile waits its second and gives up.
            corva::test::WriteLockHolder holder(store_->path(), std::chrono::minutes(1));
            QVERIFY(holder.ok());
            tickAt(start);
            tickAt(start + 3);
            QCOMPARE(sampler().currentID(), -1);
        }
        if (flush)
            sampler().flushCurrent();
        else
            tickAt(start + 6);
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].start, start);
        QCOMPARE(r[0].samples, flush ? 2 : 3);
        QCOMPARE(r[0].end, flush ? start + 3 : start + 6);
        if (!flush) {
            QCOMPARE(sampler().currentID(), r[0].id);
            tickAt(start + 9);
            QCOMPARE(rows().size(), 1);
            QCOMPARE(rows()[0].samples, 4);
        }
    }

    // Sessions that close while another process holds the database's write lock (a window
    // switch, a pause) are written, in order and whole, once the lock has gone.
    void sessionsClosedWhileLockedAreWrittenLater_data() {
        QTest::addColumn<bool>("insertedBefore");  // the first session had a row already
        QTest::addColumn<bool>("pause");           // the last one closes by a pause
        QTest::newRow("never inserted, then a switch") << false << false;
        QTest::newRow("inserted, then a switch") << true << false;
        QTest::newRow("inserted, then a switch and a pause") << true << true;
    }
    void sessionsClosedWhileLockedAreWrittenLater() {
        QFETCH(bool, insertedBefore);
        QFETCH(bool, pause);
        const double t = now_;
        if (insertedBefore) tickAt(t);
        {
            // Held until the block ends: each write meanwhile waits its second and gives up.
            corva::test::WriteLockHolder holder(store_->path(), std::chrono::minutes(1));
            QVERIFY(holder.ok());
            if (!insertedBefore) tickAt(t);
            tickAt(t + 3);
            window_.info = app("org.example.Editor", "notes.txt");
            tickAt(t + 6);
            tickAt(t + 9);
            window_.info = app("org.example.Viewer", "photo.png");
            tickAt(t + 12);
            if (pause) sampler().flushCurrent();
        }
        if (!pause) tickAt(t + 15);
        tickAt(t + 18);
        const auto r = rows();
        QCOMPARE(r.size(), pause ? 4 : 3);
        QCOMPARE(r[0].bundleID, QStringLiteral("com.adobe.photoshop"));
        QCOMPARE(r[0].start, t);
        QCOMPARE(r[0].end, t + 3);
        QCOMPARE(r[0].samples, 2);
        QCOMPARE(r[1].bundleID, QStringLiteral("org.example.Editor"));
        QCOMPARE(r[1].start, t + 6);
        QCOMPARE(r[1].end, t + 9);
        QCOMPARE(r[1].samples, 2);
        QCOMPARE(r[2].bundleID, QStringLiteral("org.example.Viewer"));
        QCOMPARE(r[2].start, t + 12);
        QCOMPARE(r[2].samples, pause ? 1 : 3);
        for (int i = 1; i < r.size(); ++i) QVERIFY(r[i - 1].id < r[i].id);
    }

    // The database file deleted under the agent: once the store has opened a new one, the open
    // session goes into it whole at the next tick, under the id the server may know it by,
    // whether it was waiting (carried over) or already uploaded (put back).
    void openSessionFollowsAReopenedDatabase_data() {
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("waiting") << false;
        QTest::newRow("uploaded before") << true;
    }
    void openSessionFollowsAReopenedDatabase() {
        QFETCH(bool, uploaded);
        tickAt(now_);
        tickAt(now_ + 3);
        const qint64 before = sampler().currentID();
        QVERIFY(before > 0);
        if (uploaded) store_->markSynced(QList<qint64>{before});
        for (const char* s : {"", "-wal", "-shm"}) QFile::remove(store_->path() + s);
        QVERIFY(store_->checkFile());
        tickAt(now_ + 3);
        const auto r = rows();
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0].samples, 3);
        QCOMPARE(r[0].id, before);
        QCOMPARE(sampler().currentID(), r[0].id);
        QCOMPARE(store_->pendingCount(), 1);
    }

    void timerTicksAndDiesWithTheSampler() {
        auto* s = new Sampler(*store_, 0.01, {window_, idle_, times_}, [this] { return now_; });
        int updates = 0;
        s->onUpdate = [&](const Sample&) {
            ++updates;
            now_ += 3;
        };
        s->start();
        QCOMPARE(updates, 1);
        QTRY_VERIFY(updates >= 4);
        delete s;
        const int atDeath = updates;
        QTest::qWait(50);
        QCOMPARE(updates, atDeath);
        QVERIFY(rows().size() >= 1);
    }

    void wallClockByDefault() {
        Sampler s(*store_, 3.0, {window_, idle_, times_});
        const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        s.tick();
        const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        QVERIFY(s.current()->startTS >= before - 0.001);
        QVERIFY(s.current()->startTS <= after + 0.001);
    }
};

QTEST_GUILESS_MAIN(TestSampler)
#include "tst_sampler.moc"
