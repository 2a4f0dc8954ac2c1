#pragma once
// main() of the tests that run the delegate in their own process: a temporary home, no system
// bus (so no polkit), English, and a private X desktop with a tint2 tray.
#include <QApplication>
#include <QtTest>

#include "TempHome.h"
#include "TestDesktop.h"

namespace corva::test {

template <class Test>
int runOnDelegateDesktop(int argc, char** argv) {
    TempHome home;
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
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace corva::test
