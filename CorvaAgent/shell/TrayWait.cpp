#include "shell/TrayWait.h"

#include <QTimer>
#include <algorithm>

#include "shell/TrayHostDetector.h"

namespace corva {

namespace {
// While there is no tray host at all: how often to look for one. A host that announces itself
// on the session bus is seen at once; the looking is for one that does not (an XEmbed tray),
// and it slows down, so that a desktop that never has a tray costs next to nothing.
constexpr int kTrayPollMs = 2000;
constexpr int kTrayPollMaxMs = 60000;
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
        connect(poll_, &QTimer::timeout, this, [this] {
            poll_->setInterval(std::min(poll_->interval() * 2, kTrayPollMaxMs));
            emit mayBeHosted();
        });
        poll_->start();
        // However many announcements come, one look a moment after the first.
        settle_ = new QTimer(this);
        settle_->setSingleShot(true);
        settle_->setInterval(kHostSettleMs);
        connect(settle_, &QTimer::timeout, this, &TrayWait::mayBeHosted);
        watch_ = host_.watch(this, [this] {
            if (!settle_->isActive()) settle_->start();
        });
    }
    return false;
}

}  // namespace corva
