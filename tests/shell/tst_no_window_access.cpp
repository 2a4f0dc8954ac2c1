// The delegate on a private X desktop with an X window in front, in sessions of each kind: on
// an X11 session the window is observed and stored; on a Wayland session without an answering
// backend the X server (standing in for XWayland) is never asked, nothing at all is stored and
// window access is missing.
#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "DelegateDesktop.h"
#include "settings/SettingsViewsLoader.h"
#include "shell/AppDelegate.h"

using corva::AppDelegate;

namespace {

QStringList storedApps(const QString& path) {
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT bundle_id || ' | ' || window_title FROM sessions;", -1,
                               &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

}  // namespace

class TestNoWindowAccess : public QObject {
    Q_OBJECT
    QProcess xterm_;

    static QString dbPath() {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/CorvaAgent/corva.sqlite");
    }

  private slots:
    void initTestCase() {
        xterm_.start("xterm", {"-T", "guessable window"});
        QVERIFY(xterm_.waitForStarted());
        QProcess search;
        search.start("xdotool", {"search", "--sync", "--name", "^guessable window$"});
        QVERIFY(search.waitForFinished(10000));
        const QString id = QString::fromUtf8(search.readAllStandardOutput()).section('\n', 0, 0);
        QCOMPARE(QProcess::execute("xdotool", {"windowactivate", "--sync", id}), 0);
    }
    void cleanupTestCase() {
        xterm_.kill();
        xterm_.waitForFinished();
        corva::SettingsViewsLoader::endModuleForTesting();
    }

    void session_data() {
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("observed");
        QTest::newRow("X11 session") << "x11"
                                     << ""
                                     << "" << true;
        QTest::newRow("Wayland session") << "wayland"
                                         << ""
                                         << "" << false;
        QTest::newRow("Wayland display only") << "x11"
                                              << "wayland-0"
                                              << "" << false;
        QTest::newRow("unknown compositor") << "wayland"
                                            << "wayland-0"
                                            << "Hyprland" << false;
        QTest::newRow("sway not answering") << "wayland"
                                            << ""
                                            << "sway" << false;
    }
    void session() {
        QFETCH(QString, sessionType);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, desktop);
        QFETCH(bool, observed);
        QFile::remove(dbPath());
        qputenv("XDG_SESSION_TYPE", sessionType.toUtf8());
        qputenv("WAYLAND_DISPLAY", waylandDisplay.toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        qputenv("SWAYSOCK", QByteArray(desktop == "sway" ? "/nonexistent/sway.sock" : ""));
        {
            AppDelegate delegate;
            delegate.setReminderInterval(60 * 60 * 1000);
            delegate.applicationDidFinishLaunching();  // the sampler's first tick runs here
            QCOMPARE(delegate.model().accessibilityOK(), observed);
            QTest::qWait(3500);  // and one more
            const QStringList apps = storedApps(dbPath());
            if (observed) {
                QVERIFY(!apps.isEmpty());
                QVERIFY2(apps.last().endsWith(QLatin1String("| guessable window")),
                         qPrintable(apps.join(',')));
            } else {
                QCOMPARE(apps, QStringList());
                QVERIFY(!delegate.model().accessibilityOK());
            }
        }
        for (const char* v :
             {"XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "SWAYSOCK"})
            qunsetenv(v);
    }
};

int main(int argc, char** argv) {
    return corva::test::runOnDelegateDesktop<TestNoWindowAccess>(argc, argv);
}

#include "tst_no_window_access.moc"
