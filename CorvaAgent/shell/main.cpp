#include <QApplication>
#include <QSessionManager>

#include "shell/AppDelegate.h"
#include "shell/LogHandler.h"
#include "shell/TerminationSignals.h"

int main(int argc, char** argv) {
    corva::LogHandler::install();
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

    // The desktop session is ending: the agent cannot hold the logout up, so it only makes
    // sure the open session is on disk.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) { delegate.applicationWillTerminate(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });

    delegate.applicationDidFinishLaunching();
    return app.exec();
}
