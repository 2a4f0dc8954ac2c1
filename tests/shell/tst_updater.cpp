// The update feed: version order, what a feed may announce, and checks against a real server.
#include <QJsonDocument>
#include <QtTest>

#include "DevServerProcess.h"
#include "shell/Updater.h"

using corva::Updater;

namespace {
QJsonObject feed(const QString& version, const QString& url = "https://corvane.example/dl") {
    return {
        {"version", version}, {"notes", "Mais rápido.\n<b>no markup</b>"}, {"download_url", url}};
}
}  // namespace

class TestUpdater : public QObject {
    Q_OBJECT
  private slots:
    void compare_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");  // -1, 0, 1, or 9 for "not comparable"
        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << 0;
        QTest::newRow("patch") << "1.2.4"
                               << "1.2.3" << 1;
        QTest::newRow("numeric not text") << "1.10.0"
                                          << "1.9.9" << 1;
        QTest::newRow("missing is zero") << "1.2"
                                         << "1.2.0" << 0;
        QTest::newRow("longer newer") << "1.2.0.1"
                                      << "1.2" << 1;
        QTest::newRow("older major") << "0.9"
                                     << "1.0" << -1;
        QTest::newRow("leading zeros") << "01.02"
                                       << "1.2" << 0;
        QTest::newRow("suffix") << "1.2.3-beta"
                                << "1.2.3" << 9;
        QTest::newRow("v prefix") << "v1.2"
                                  << "1.2" << 9;
        QTest::newRow("empty part") << "1..2"
                                    << "1.2" << 9;
        QTest::newRow("empty") << ""
                               << "1" << 9;
        QTest::newRow("dev build") << "1.0"
                                   << "dev" << 9;
        QTest::newRow("huge") << "99999999999999999999"
                              << "1" << 9;
    }
    void compare() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const auto r = Updater::compareVersions(a, b);
        if (expected == 9) {
            QVERIFY(!r);
        } else {
            QVERIFY(r);
            QCOMPARE(*r, expected);
        }
    }

    void parse_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("version");  // empty: nothing to announce
        auto doc = [](const QJsonObject& o) { return QJsonDocument(o).toJson(); };
        QTest::newRow("newer") << doc(feed("1.3")) << "1.3";
        QTest::newRow("same") << doc(feed("1.2.0")) << "";
        QTest::newRow("older") << doc(feed("1.1.9")) << "";
        QTest::newRow("http download") << doc(feed("2.0", "http://corvane.example/dl")) << "";
        QTest::newRow("file download") << doc(feed("2.0", "file:///tmp/x")) << "";
        QTest::newRow("javascript") << doc(feed("2.0", "javascript:alert(1)")) << "";
        QTest::newRow("no host") << doc(feed("2.0", "https:///x")) << "";
        QTest::newRow("version a number")
            << QByteArray("{\"version\": 2, \"download_url\": \"https://a.example/\"}") << "";
        QTest::newRow("no notes ok")
            << QByteArray("{\"version\": \"2\", \"download_url\": \"https://a.example/\"}") << "2";
        QTest::newRow("notes not text")
            << QByteArray(
                   "{\"version\": \"2\", \"notes\": [1], \"download_url\": \"https://a.example/\"}")
            << "";
        QTest::newRow("array") << QByteArray("[1,2]") << "";
        QTest::newRow("garbage") << QByteArray("\xff\xfe<html>") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void parse() {
        QFETCH(QByteArray, json);
        QFETCH(QString, version);
        const auto u = Updater::parseFeed(json, QStringLiteral("1.2"));
        QCOMPARE(u ? u->version : QString(), version);
        if (u) QCOMPARE(u->downloadURL.scheme(), QStringLiteral("https"));
    }

    // Against the development server: announce, keep on failures, withdraw when the feed
    // no longer offers anything newer.
    void checks() {
        corva::test::DevServerProcess server;
        server.start(QJsonObject{{"accounts", QJsonArray{}}});
        QVERIFY(server.ok());
        const QString path = QStringLiteral("/agent/update.json");
        auto serve = [&](const QJsonObject& fault) {
            QJsonObject f = fault;
            f.insert("endpoint", path);
            QVERIFY(server.control(f));
        };

        Updater updater(server.url() + path, QStringLiteral("1.2"));
        QList<std::optional<QString>> seen;
        updater.onUpdateAvailable = [&](std::optional<QString> v) { seen << v; };
        QSignalSpy done(&updater, &Updater::checkFinished);

        auto checkOnce = [&](bool expectOk) {
            const int before = done.count();
            updater.check();
            QTRY_COMPARE(done.count(), before + 1);
            QCOMPARE(done.last().at(0).toBool(), expectOk);
        };

        serve({{"status", 200}, {"body", feed("1.3")}});
        checkOnce(true);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.last(), std::optional<QString>(QStringLiteral("1.3")));
        QVERIFY(updater.pending());
        QCOMPARE(updater.pending()->notes, QStringLiteral("Mais rápido.\n<b>no markup</b>"));

        // The same offer again announces nothing new.
        checkOnce(true);
        QCOMPARE(seen.size(), 1);

        // A broken server or feed changes nothing.
        serve({{"status", 500}});
        checkOnce(false);
        serve({{"status", 200}, {"malformed", true}});
        checkOnce(false);
        serve({{"close", true}});
        checkOnce(false);
        QCOMPARE(seen.size(), 1);
        QVERIFY(updater.pending());

        // The feed now names this very version: the announcement is over.
        serve({{"status", 200}, {"body", feed("1.2")}});
        checkOnce(true);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), std::nullopt);
        QVERIFY(!updater.pending());

        // Announced again, then seen by the person.
        serve({{"status", 200}, {"body", feed("2.0")}});
        checkOnce(true);
        QCOMPARE(seen.last(), std::optional<QString>(QStringLiteral("2.0")));
        updater.finish();
        QCOMPARE(seen.last(), std::nullopt);
        QCOMPARE(seen.size(), 4);
    }

    void oversizedFeedIsRefused() {
        corva::test::DevServerProcess server;
        server.start(QJsonObject{{"accounts", QJsonArray{}}});
        QVERIFY(server.ok());
        QJsonObject big = feed("9.0");
        big.insert("notes", QString(200 * 1024, QLatin1Char('x')));
        QJsonObject f{{"endpoint", "/u.json"}, {"status", 200}, {"body", big}};
        QVERIFY(server.control(f));
        Updater updater(server.url() + "/u.json", QStringLiteral("1.0"));
        int calls = 0;
        updater.onUpdateAvailable = [&](std::optional<QString>) { ++calls; };
        QSignalSpy done(&updater, &Updater::checkFinished);
        updater.check();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.last().at(0).toBool(), false);
        QCOMPARE(calls, 0);
    }

    void notInstalledMeansNoChecks() {
        // Test binaries run from the build tree, never from the installed location.
        QVERIFY(!Updater::runningFromInstall());
        Updater updater(QStringLiteral("http://127.0.0.1:9/feed.json"), QStringLiteral("1.0"));
        QSignalSpy done(&updater, &Updater::checkFinished);
        updater.start();
        QTest::qWait(200);
        QCOMPARE(done.count(), 0);
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
