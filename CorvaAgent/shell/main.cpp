#include <QApplication>
#include <QSessionManager>

#include "shell/AppDelegate.h"
#include "shell/ExitFlush.h"
#include "shell/LogHandler.h"
#include "shell/StraySignals.h"
#include "shell/TerminationSignals.h"

int main(int argc, char** argv) {
    corva::LogHandler::install();
    // Only the gate, SIGKILL or a lost display end the agent.
    corva::StraySignals::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaAgent"));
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

    delegate.applicationDidFinishLaunching();
    return app.exec();
}
