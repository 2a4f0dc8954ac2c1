// corva-test-window --app-id ID --title TITLE: one plain Wayland (or X11) window for the
// probe tests. The application id is the desktop file name Qt hands to the compositor; the
// title changes with a line "title TEXT" on standard input; "quit" or the end of input
// ends it. Prints "shown PID" once the compositor has shown the window.
#include <unistd.h>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <cstdio>

namespace {

class Window : public QRasterWindow {
  public:
    bool announced = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(), size()), QColor(0x2e, 0x6b, 0x8a));
    }
    void exposeEvent(QExposeEvent* e) override {
        QRasterWindow::exposeEvent(e);
        if (!announced && isExposed()) {
            announced = true;
            std::printf("shown %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
            std::fflush(stdout);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser args;
    args.addOption(
        {QStringLiteral("app-id"), QStringLiteral("application id"), QStringLiteral("ID")});
    args.addOption(
        {QStringLiteral("title"), QStringLiteral("window title"), QStringLiteral("TEXT")});
    args.process(app);
    if (args.isSet(QStringLiteral("app-id")))
        QGuiApplication::setDesktopFileName(args.value(QStringLiteral("app-id")));

    Window w;
    w.setTitle(args.value(QStringLiteral("title")));
    w.resize(320, 200);
    w.show();

    // Ends at once: the compositor closes the window when the connection goes. The graphics
    // libraries' teardown of a window that was shown a moment ago sometimes crashes, and a
    // test window has nothing to save.
    const auto leave = [] {
        std::fflush(stdout);
        ::_exit(0);
    };
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            leave();
            return;
        }
        pending.append(buf, n);
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            if (line.startsWith(QLatin1String("title ")))
                w.setTitle(line.mid(6));
            else if (line == QLatin1String("quit"))
                leave();
        }
    });
    return app.exec();
}
