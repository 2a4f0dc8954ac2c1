// Opens and closes the settings popover 100 times (gate, then the tabs, every time) and prints
// the resident memory before and after, so a leak in the views shows up as growth.
//
//   QT_QPA_PLATFORM=offscreen build/<dir>/tools/bench/bench_popover_memory [rounds]

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "model/AppModel.h"
#include "settings/SettingsPopoverController.h"

namespace {

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void settle(int ms = 20) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    // "gate": only open and close the gate, without building the tabs.
    const bool tabs = !(argc > 2 && QByteArray(argv[2]) == "gate");

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    corva::AppModel model(home.path() + QStringLiteral("/CorvaAgent"));
    QSystemTrayIcon icon;
    corva::SettingsPopoverController popover(model);

    const long start = residentKiB();
    const auto round = [&] {
        popover.toggle(&icon);  // not enrolled: opens on the gate without asking
        settle();
        if (tabs) {
            model.setSettingsUnlocked(true);  // the tabs, as after a sign-in
            settle();
        }
        popover.toggle(&icon);
        settle(5);
    };
    round();  // the first opening builds the engine and the view
    const long afterFirst = residentKiB();
    for (int i = 0; i < 10; ++i) round();
    const long warm = residentKiB();
    for (int i = 0; i < rounds; ++i) round();
    const long end = residentKiB();

    std::printf("rss_before_first_open_kib=%ld\n", start);
    std::printf("rss_after_first_open_kib=%ld\n", afterFirst);
    std::printf("rss_after_warmup_kib=%ld\n", warm);
    std::printf("rss_after_%d_rounds_kib=%ld\n", rounds, end);
    std::printf("growth_over_%d_rounds_kib=%ld\n", rounds, end - warm);
    std::printf("first_open_cost_kib=%ld\n", afterFirst - start);
    return 0;
}
