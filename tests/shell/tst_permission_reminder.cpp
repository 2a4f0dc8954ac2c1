// The delegate on a private X desktop whose session says it is sway on Wayland, before sway
// answers: the permission window opens at start, comes back after the user closes it while
// access is still missing, and once sway answers its watch closes it and the reminder leaves it
// closed. The window comes from the views module, loaded at run time as the program does.
#include <QApplication>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "DelegateDesktop.h"
#include "TestCompositor.h"
#include "settings/SettingsViewsLoader.h"
#include "shell/AppDelegate.h"

using corva::AppDelegate;

class TestPermissionReminder : public QObject {
    Q_OBJECT

  private slots:
    void cleanupTestCase() { corva::SettingsViewsLoader::endModuleForTesting(); }

    void reminderAndWatch() {
        corva::test::TestCompositor sway({.startNow = false});
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        qputenv("SWAYSOCK", sway.swaySocket().toUtf8());
        AppDelegate delegate;
        delegate.setReminderInterval(300);
        delegate.applicationDidFinishLaunching();
        corva::SettingsViewsLoader* views = delegate.views();
        QVERIFY(views);
        QVERIFY(!delegate.model().accessibilityOK());
        QTRY_VERIFY(views->isPermissionWindowVisible());
        QVERIFY(views->isLoaded());
        QWindow* first = views->permissionWindow();
        QVERIFY(first);

        // Closed by the user: the reminder brings the same window back.
        first->close();
        QTRY_VERIFY(!views->isPermissionWindowVisible());
        QTRY_VERIFY_WITH_TIMEOUT(views->isPermissionWindowVisible(), 5000);
        QCOMPARE(views->permissionWindow(), first);

        // Access arrives (the compositor answers): the 2 s watch sees it.
        QVERIFY2(sway.start(), qPrintable(sway.error()));
        QTRY_VERIFY_WITH_TIMEOUT(delegate.model().accessibilityOK(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!views->isPermissionWindowVisible(), 5000);
        QTest::qWait(1000);  // several reminder intervals
        QVERIFY(!views->isPermissionWindowVisible());
    }
};

int main(int argc, char** argv) {
    return corva::test::runOnDelegateDesktop<TestPermissionReminder>(argc, argv);
}

#include "tst_permission_reminder.moc"
