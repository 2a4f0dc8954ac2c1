#include <QTest>
#include <limits>

#include "capture/Classifier.h"
#include "capture/Sample.h"
#include "capture/SessionRow.h"

using namespace corva;

Q_DECLARE_METATYPE(corva::AppCategory)
Q_DECLARE_METATYPE(corva::ActivityState)

class TestRecords : public QObject {
    Q_OBJECT
  private slots:
    void textForms() {
        const QList<std::pair<AppCategory, QString>> categories = {
            {AppCategory::work, "work"},
            {AppCategory::communication, "communication"},
            {AppCategory::browser, "browser"},
            {AppCategory::other, "other"}};
        for (const auto& [c, text] : categories) {
            QCOMPARE(toText(c), text);
            QCOMPARE(appCategoryFromText(text), std::optional<AppCategory>(c));
        }
        const QList<std::pair<ActivityState, QString>> states = {
            {ActivityState::working, "working"},
            {ActivityState::rendering, "rendering"},
            {ActivityState::communication, "communication"},
            {ActivityState::offtask, "offtask"},
            {ActivityState::idle, "idle"},
            {ActivityState::locked, "locked"}};
        for (const auto& [s, text] : states) {
            QCOMPARE(toText(s), text);
            QCOMPARE(activityStateFromText(text), std::optional<ActivityState>(s));
        }
    }

    void reverseRejectsInexactText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("capital") << "Working";
        QTest::newRow("trailing space") << "work ";
        QTest::newRow("leading space") << " idle";
        QTest::newRow("upper") << "OTHER";
        QTest::newRow("empty") << "";
        QTest::newRow("unrelated") << "sleeping";
        QTest::newRow("NUL suffix") << QString(QStringLiteral("work") + QChar(u'\0'));
    }
    void reverseRejectsInexactText() {
        QFETCH(QString, text);
        QVERIFY(!appCategoryFromText(text));
        QVERIFY(!activityStateFromText(text));
    }

    void keys() {
        SessionRow row;
        row.bundleID = "com.adobe.photoshop";
        row.state = ActivityState::working;
        row.windowTitle = "a|b";
        row.appName = "ignored";
        QCOMPARE(row.key(), QStringLiteral("com.adobe.photoshop|working|a|b"));
        row.windowTitle.clear();
        QCOMPARE(row.key(), QStringLiteral("com.adobe.photoshop|working|"));

        Sample s;
        s.bundleID = "com.adobe.photoshop";
        s.state = ActivityState::working;
        s.windowTitle = "a|b";
        s.appName = "other name";
        s.category = AppCategory::other;
        QCOMPARE(s.key(), QStringLiteral("com.adobe.photoshop|working|a|b"));
    }

    void averageCPU() {
        SessionRow row;
        row.sumCPU = 70;
        row.samples = 3;
        QCOMPARE(row.averageCPU(), 70.0 / 3);
        row.samples = 0;
        QCOMPARE(row.averageCPU(), 0.0);
        row.samples = -2;
        QCOMPARE(row.averageCPU(), 0.0);
    }

    void category_data() {
        QTest::addColumn<QString>("bundleID");
        QTest::addColumn<AppCategory>("expected");
        auto row = [](const char* id, AppCategory c) { QTest::newRow(id) << QString(id) << c; };
        // Prefix lists, case-insensitive, prefixes need not end at a dot.
        row("com.Adobe.Photoshop", AppCategory::work);
        row("COM.ADOBE.PHOTOSHOP.BETA", AppCategory::work);
        row("com.adobe.lightroomclassic", AppCategory::work);
        row("com.fundysoftware.designer", AppCategory::work);
        row("com.pixellu.anything", AppCategory::work);
        row("tech.veldmark.dupliqa", AppCategory::work);
        row("com.apple.Safari", AppCategory::browser);
        row("com.google.Chrome.canary", AppCategory::browser);
        row("org.mozilla.firefox", AppCategory::browser);
        row("com.operasoftware.OperaGX", AppCategory::browser);
        row("com.apple.mail", AppCategory::communication);
        row("com.apple.mail.compose", AppCategory::communication);
        row("ru.keepcoder.Telegram", AppCategory::communication);
        row("com.apple.finder", AppCategory::other);
        row("", AppCategory::other);
        row("unknown", AppCategory::other);
        row("locked", AppCategory::other);
        // Linux identifiers, exact or followed by "-" or ".".
        row("firefox", AppCategory::browser);
        row("Firefox", AppCategory::browser);
        row("firefox-esr", AppCategory::browser);
        row("google-chrome", AppCategory::browser);
        row("Google-chrome-beta", AppCategory::browser);
        row("chromium", AppCategory::browser);
        row("org.chromium.Chromium", AppCategory::browser);
        row("brave-browser", AppCategory::browser);
        row("microsoft-edge-dev", AppCategory::browser);
        row("com.microsoft.Edge", AppCategory::browser);
        row("opera", AppCategory::browser);
        row("com.opera.Opera", AppCategory::browser);
        row("org.gnome.Epiphany", AppCategory::browser);
        row("operator", AppCategory::other);
        row("opera_helper", AppCategory::other);
        row("firefoxpwa", AppCategory::other);
        row("thunderbird", AppCategory::communication);
        row("org.mozilla.Thunderbird", AppCategory::communication);
        row("net.thunderbird.Thunderbird", AppCategory::communication);
        row("evolution", AppCategory::communication);
        row("org.gnome.Evolution", AppCategory::communication);
        row("geary", AppCategory::communication);
        row("org.gnome.Geary", AppCategory::communication);
        row("Slack", AppCategory::communication);
        row("com.slack.Slack", AppCategory::communication);
        row("teams-for-linux", AppCategory::communication);
        row("telegram-desktop", AppCategory::communication);
        row("TelegramDesktop", AppCategory::communication);
        row("org.telegram.desktop", AppCategory::communication);
        row("slackware-installer", AppCategory::other);
        row("gimp", AppCategory::work);
        row("Gimp-2.10", AppCategory::work);
        row("org.gimp.GIMP", AppCategory::work);
        row("darktable", AppCategory::work);
        row("org.darktable.Darktable", AppCategory::work);
        row("rawtherapee", AppCategory::work);
        row("com.rawtherapee.RawTherapee", AppCategory::work);
        row("krita", AppCategory::work);
        row("org.kde.krita", AppCategory::work);
        row("inkscape", AppCategory::work);
        row("org.inkscape.Inkscape", AppCategory::work);
        row("digikam", AppCategory::work);
        row("org.kde.digikam", AppCategory::work);
        row("scribus", AppCategory::work);
        row("net.scribus.Scribus", AppCategory::work);
        row("gimpel", AppCategory::other);
        row("org.gnome.nautilus", AppCategory::other);
        row("xterm", AppCategory::other);
    }
    void category() {
        QFETCH(QString, bundleID);
        QFETCH(AppCategory, expected);
        QCOMPARE(Classifier().category(bundleID), expected);
    }

    void state_data() {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<bool>("locked");
        QTest::addColumn<double>("idle");
        QTest::addColumn<double>("cpu");
        QTest::addColumn<AppCategory>("category");
        QTest::addColumn<ActivityState>("expected");
        QTest::newRow("locked beats everything")
            << true << 0.0 << 90.0 << AppCategory::work << ActivityState::locked;
        QTest::newRow("locked and absent")
            << true << 500.0 << 0.0 << AppCategory::other << ActivityState::locked;
        QTest::newRow("absent at exactly 180")
            << false << 180.0 << 0.0 << AppCategory::work << ActivityState::idle;
        QTest::newRow("present at 179.999")
            << false << 179.999 << 0.0 << AppCategory::work << ActivityState::working;
        QTest::newRow("rendering at exactly 25")
            << false << 200.0 << 25.0 << AppCategory::work << ActivityState::rendering;
        QTest::newRow("idle at 24.9")
            << false << 200.0 << 24.9 << AppCategory::work << ActivityState::idle;
        QTest::newRow("NaN cpu never renders")
            << false << 200.0 << nan << AppCategory::work << ActivityState::idle;
        QTest::newRow("busy absent browser is idle")
            << false << 200.0 << 90.0 << AppCategory::browser << ActivityState::idle;
        QTest::newRow("present work")
            << false << 0.0 << 0.0 << AppCategory::work << ActivityState::working;
        QTest::newRow("present communication")
            << false << 10.0 << 0.0 << AppCategory::communication << ActivityState::communication;
        QTest::newRow("present browser")
            << false << 10.0 << 0.0 << AppCategory::browser << ActivityState::offtask;
        QTest::newRow("present other")
            << false << 10.0 << 99.0 << AppCategory::other << ActivityState::offtask;
    }
    void state() {
        QFETCH(bool, locked);
        QFETCH(double, idle);
        QFETCH(double, cpu);
        QFETCH(AppCategory, category);
        QFETCH(ActivityState, expected);
        QCOMPARE(Classifier().state(locked, idle, cpu, category), expected);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
