#include "shell/TrayWait.h"

#include <QTimer>

#include "shell/TrayHostDetector.h"

namespace corva {

namespace {
// While there is no tray host at all: how often to look for one.
constexpr int kTrayPollMs = 2000;
// A watcher that has just appeared registers its host a moment later.
constexpr int kHostSettleMs = 300;
}  // namespace

TrayWait::TrayWait(TrayHostDetector& host, QObject* parent) : QObject(parent), host_(host) {}

bool TrayWait::hosted() {
    // The timer and the watch may be the ones asking: they go with this object.
    if (host_.present()) {
        if (poll_) poll_->stop();
        return true;
    }
    if (!poll_) {
        poll_ = new QTimer(this);
        poll_->setInterval(kTrayPollMs);
        connect(poll_, &QTimer::timeout, this, &TrayWait::mayBeHosted);
        poll_->start();
        watch_ = host_.watch(
            this, [this] { QTimer::singleShot(kHostSettleMs, this, &TrayWait::mayBeHosted); });
    }
    return false;
}

}  // namespace corva
