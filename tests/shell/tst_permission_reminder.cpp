// The delegate on a private X desktop whose session says it is Wayland: the permission window
// opens at start, comes back after the user closes it while access is still missing, and once
// access is there its watch closes it and the reminder leaves it closed.
#include <QApplication>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

#include "TestDesktop.h"
#include "shell/AppDelegate.h"
#include "shell/PermissionWindowController.h"

using corva::AppDelegate;
using corva::test::TestDesktop;

class TestPermissionReminder : public QObject {
    Q_OBJECT

  private slots:
    void reminderAndWatch() {
        qputenv("XDG_SESSION_TYPE", "wayland");
        AppDelegate delegate;
        delegate.setReminderInterval(300);
        delegate.applicationDidFinishLaunching();
        corva::PermissionWindowController* permission = delegate.permission();
        QVERIFY(permission);
        QVERIFY(!delegate.model().accessibilityOK());
        QTRY_VERIFY(permission->isWindowVisible());
        QQuickWindow* first = permission->window();

        // Closed by the user: the reminder brings the same window back.
        first->close();
        QTRY_VERIFY(!permission->isWindowVisible());
        QTRY_VERIFY_WITH_TIMEOUT(permission->isWindowVisible(), 5000);
        QCOMPARE(permission->window(), first);

        // Access arrives (the user logged in to an X11 session): the 2 s watch sees it.
        qunsetenv("XDG_SESSION_TYPE");
        QTRY_VERIFY_WITH_TIMEOUT(delegate.model().accessibilityOK(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!permission->isWindowVisible(), 5000);
        QTest::qWait(1000);  // several reminder intervals
        QVERIFY(!permission->isWindowVisible());
    }
};

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-system-bus").toUtf8());
    qputenv("LANGUAGE", "en");
    TestDesktop::Options o;
    o.tray = TestDesktop::Tray::Tint2;
    TestDesktop desk(o);
    if (!desk.ok()) {
        qWarning("%s", qPrintable(desk.error()));
        return 1;
    }
    desk.applyToThisProcess();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestPermissionReminder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_permission_reminder.moc"
