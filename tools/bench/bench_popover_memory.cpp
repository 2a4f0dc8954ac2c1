// Opens and closes the settings popover 100 times (the gate, then the tabs, every time) and
// prints the resident memory before and after, so a leak in the views shows up as growth.
// Every step is its own pass of the application's event loop, as a person's clicks are, so
// objects the views drop are deleted the way they are in the running agent.
//
//   build/<dir>/tools/bench/bench_popover_memory [rounds] [gate]
//   ("gate": only open and close the gate, without building the tabs)

#include <QApplication>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "model/AppModel.h"
#include "settings/views/SettingsPopoverController.h"

namespace {

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // as in the agent, which lives in the tray
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const bool tabs = !(argc > 2 && QByteArray(argv[2]) == "gate");
    constexpr int kWarmup = 10;

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    corva::AppModel model(home.path() + QStringLiteral("/CorvaAgent"));
    QSystemTrayIcon icon;
    corva::SettingsPopoverController popover(model);

    const long start = residentKiB();
    long afterFirst = 0, warm = 0;
    int round = 0, step = 0;
    QTimer clock;
    clock.setInterval(5);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        switch (step++ % 3) {
            case 0:
                popover.toggle(&icon);  // not enrolled: opens on the gate without asking
                return;
            case 1:
                if (tabs) model.setSettingsUnlocked(true);  // the tabs, as after a sign-in
                return;
            default:
                popover.toggle(&icon);
                ++round;
        }
        if (round == 1) afterFirst = residentKiB();
        if (round == 1 + kWarmup) warm = residentKiB();
        if (round == 1 + kWarmup + rounds) {
            clock.stop();
            QTimer::singleShot(50, &app, &QCoreApplication::quit);
        }
    });
    clock.start();
    app.exec();
    const long end = residentKiB();

    std::printf("mode=%s\n", tabs ? "gate+tabs" : "gate");
    std::printf("rss_before_first_open_kib=%ld\n", start);
    std::printf("rss_after_first_open_kib=%ld\n", afterFirst);
    std::printf("rss_after_warmup_kib=%ld\n", warm);
    std::printf("rss_after_%d_rounds_kib=%ld\n", rounds, end);
    std::printf("growth_over_%d_rounds_kib=%ld\n", rounds, end - warm);
    std::printf("first_open_cost_kib=%ld\n", afterFirst - start);
    return 0;
}
