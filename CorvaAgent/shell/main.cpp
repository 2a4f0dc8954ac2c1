#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cli/Launch.h"
#include "shell/AppDelegate.h"
#include "shell/ExitFlush.h"
#include "shell/LogHandler.h"
#include "shell/StraySignals.h"
#include "shell/TerminationSignals.h"

int main(int argc, char** argv) {
    corva::LogHandler::install();
    // Only the gate, SIGKILL or a lost display end the agent.
    corva::StraySignals::install();
    QString defaultsFile;
#ifdef CORVA_TEST_HOOKS
    // Only the test build of the program, never installed, reads the organisation's defaults
    // from elsewhere.
    defaultsFile = qEnvironmentVariable("CORVA_TEST_SYSTEM_DEFAULTS");
#endif
    // Commands, a missing display and a second start end here, before Qt looks for a display.
    corva::Launch launch(argc, argv, corva::makeCliPlatform(), defaultsFile);
    if (launch.done()) return launch.exitCode();
    QApplication app(argc, argv);
    // The product's name: the class of every window (WM_CLASS "corva-agent", "Corvane", which
    // the desktop entry's StartupWMClass matches), the title of an untitled one, and the
    // StatusNotifierItem's Id and Title.
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setDesktopFileName(QStringLiteral("tech.veldmark.corvane.agent"));
    // A tray program: closing a dialog or the permission window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    corva::AppDelegate delegate;
    corva::TerminationSignals signals_;
    QObject::connect(&signals_, &corva::TerminationSignals::requested, &delegate,
                     &corva::AppDelegate::requestTermination, Qt::QueuedConnection);
    // A lost display ends the process from inside Qt with exit(1): the open session is
    // written first.
    corva::ExitFlush flushAtExit([&delegate] { delegate.applicationWillTerminate(); });

    // The desktop session is ending: the agent cannot hold the logout up, so it only makes
    // sure the open session is on disk.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) { delegate.applicationWillTerminate(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });

    delegate.model().setSystemDefaultsFile(launch.defaultsFile());
    delegate.applicationDidFinishLaunching();
    launch.serve(&delegate, [&delegate] { delegate.applicationShouldHandleReopen(); });
#ifdef __GLIBC__
    // Start-up (the desktop-entry index, the first upload) frees much of what it allocated,
    // but the allocator keeps those pages; handing them back once makes the resident size the
    // one the agent runs on. Half a megabyte on a desktop with a few hundred entries.
    QTimer::singleShot(10000, [] { malloc_trim(0); });
#endif
    return app.exec();
}
