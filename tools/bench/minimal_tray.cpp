// The floor a Qt Widgets tray program costs on this desktop: a tray icon with a small menu and
// nothing else, idle. The report measures it beside the agent for resident memory and wake-ups.
// With --tick it also wakes every 3 s, as the agent does, and does nothing then: what any Qt
// program that looks at the desktop every 3 s pays before it reads anything.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x2e, 0xa0, 0x43));
        p.drawEllipse(3, 3, 16, 16);
    }
    QMenu menu;
    menu.addAction(QStringLiteral("Status"))->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Settings…"));
    menu.addAction(QStringLiteral("Pause"));
    menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setToolTip(QStringLiteral("minimal tray"));
    tray.setContextMenu(&menu);
    tray.show();
    QTimer tick;
    if (app.arguments().contains(QStringLiteral("--tick"))) {
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start(3000);
    }
    return app.exec();
}
