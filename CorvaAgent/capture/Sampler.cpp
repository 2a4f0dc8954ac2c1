#include "capture/Sampler.h"

#include <QDebug>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "capture/TitleNormalizer.h"
#include "storage/Store.h"

namespace corva {

namespace {

Timestamp wallClock() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return duration_cast<duration<double>>(since).count();
}

// At most `limit` UTF-16 units of `text`, never half of a surrogate pair.
qsizetype codePointCut(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text.size();
    return text.at(limit - 1).isHighSurrogate() && text.at(limit).isLowSurrogate() ? limit - 1
                                                                                   : limit;
}

// At most `limit` units, ending where a character as the user sees it ends (an accent stays
// with its letter); a single character longer than that is cut between code points.
QString bounded(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // Whether `limit` is a boundary depends on the text before it and the code point at it:
    // the rest, however long, is not read.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.left(limit + 2));
    graphemes.setPosition(limit);
    qsizetype end = graphemes.isAtBoundary() ? limit : graphemes.toPreviousBoundary();
    if (end <= 0) end = codePointCut(text, limit);
    return text.left(end);
}

Timestamp monotonicClock() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

// Like the monotonic clock, but it goes on during a suspend, as the wall clock does.
Timestamp bootClock() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Whether a sample goes on the session: the same application, state and cleaned title. Compared
// field by field: no text is built on every tick, and a "|" in a window's class or title cannot
// make two different sessions look alike.
bool continues(const SessionRow& row, const Sample& s) {
    return row.state == s.state && row.bundleID == s.bundleID && row.windowTitle == s.windowTitle;
}

}  // namespace

Sampler::Sampler(Store& store, double interval, Probes probes, Clock clock, Clock elapsed,
                 Clock sinceBoot, QObject* parent)
    : QObject(parent),
      store_(store),
      probes_(probes),
      cpu_(probes.times),
      interval_(interval),
      clock_(clock ? clock : Clock(wallClock)),
      elapsed_(elapsed ? elapsed
               : clock ? clock
                       : Clock(monotonicClock)),
      sinceBoot_(sinceBoot ? std::move(sinceBoot)
                 : elapsed ? std::move(elapsed)
                 : clock   ? Clock()
                           : Clock(bootClock)) {}

void Sampler::start() {
    if (timer_) return;
    // Parented to the sampler: a destroyed sampler takes its timer with it, so no tick ever
    // runs on a dead object.
    timer_ = new QTimer(this);
    timer_->setInterval(static_cast<int>(std::lround(interval_ * 1000.0)));
    connect(timer_, &QTimer::timeout, this, &Sampler::tick);
    timer_->start();
    tick();
}

void Sampler::tick() {
    if (isPaused && isPaused()) {
        flushCurrent();
        return;
    }
    if (canObserve && !canObserve()) {
        flushCurrent();
        return;
    }
    const Timestamp now = clock_();
    const Timestamp since = sinceBoot_ ? sinceBoot_() : now;
    const bool locked = probes_.idle.screenLocked();
    double idle = probes_.idle.idleSeconds();
    if (!std::isfinite(idle)) idle = 0;

    std::optional<ActiveWindow::Info> info = probes_.window.current();
    ActiveWindow::Info app;
    if (info) {
        app = *info;
    } else {
        app.bundleID = QStringLiteral("locked");
        app.appName = QStringLiteral(u"—");
    }

    Sample s;
    s.timestamp = now;
    s.bundleID = bounded(app.bundleID, kMaxBundleIDLength);
    s.appName = bounded(app.appName, kMaxAppNameLength);
    // Both are pure functions of their input, which stays the same while the user stays in
    // one window: worked out again only when it changes.
    const QString raw = app.windowTitle.left(codePointCut(app.windowTitle, kMaxRawTitleLength));
    if (!lastRawTitle_ || *lastRawTitle_ != raw) {
        lastRawTitle_ = raw;
        lastCleanTitle_ = bounded(TitleNormalizer::clean(raw), kMaxTitleLength);
    }
    s.windowTitle = lastCleanTitle_;
    // Against the monotonic clock: a step of the wall clock between two readings would
    // otherwise shrink or stretch the interval the CPU time is divided by.
    s.cpuPercent = (info && app.pid >= 1) ? cpu_.percent(app.pid, elapsed_()) : 0.0;
    if (!lastBundleID_ || *lastBundleID_ != s.bundleID) {
        lastBundleID_ = s.bundleID;
        lastCategory_ = classifier_.category(s.bundleID);
    }
    s.category = lastCategory_;
    s.idleSeconds = idle;
    s.screenLocked = locked;
    s.state = classifier_.state(locked, idle, s.cpuPercent, s.category);

    accumulate(s, since);
    if (onUpdate) onUpdate(s);
}

void Sampler::accumulate(const Sample& sample, Timestamp since) {
    // The time on the sessions never runs back: after the wall clock was set back, a sample
    // goes at the latest time already stored until the clock passes it again. Taking the new
    // time instead would give two sessions for the same minutes, and which of the two clock
    // readings was right cannot be known; so the sessions keep their order and the samples
    // their count, and only the set-back time is lost from the durations.
    const Timestamp at = std::max(sample.timestamp, stored_);
    if (current_) {
        // The wall clock against the boot clock since the session began: a difference is a
        // clock that was set (a suspend moves both). The session ends at its last sample,
        // before the step, so a step forward does not stretch it.
        const double wallSpan = sample.timestamp - firstWall_;
        const double realSpan = since - firstSince_;
        const bool clockSet =
            sample.timestamp < lastWall_ || std::abs(wallSpan - realSpan) > kClockSlack;
        const double span = std::max(at - current_->startTS, realSpan);
        if (!clockSet && continues(*current_, sample) && span < maxSessionSeconds_) {
            SessionRow& row = *current_;
            row.endTS = at;
            row.sumCPU += sample.cpuPercent;
            if (row.maxCPU <= sample.cpuPercent) row.maxCPU = sample.cpuPercent;
            row.samples += 1;
            row.idleAtEnd = sample.idleSeconds;
            lastWall_ = sample.timestamp;
            stored_ = at;
            write(row);
            return;
        }
        if (!write(*current_)) keepClosed();
    }

    SessionRow row;
    row.startTS = at;
    row.endTS = at;
    row.bundleID = sample.bundleID;
    row.appName = sample.appName;
    row.windowTitle = sample.windowTitle;
    row.category = sample.category;
    row.state = sample.state;
    row.sumCPU = sample.cpuPercent;
    row.maxCPU = sample.cpuPercent;
    row.samples = 1;
    row.idleAtEnd = sample.idleSeconds;
    firstWall_ = lastWall_ = sample.timestamp;
    firstSince_ = since;
    stored_ = at;
    currentID_ = -1;
    current_ = std::move(row);
    // A lock is often followed by a suspend, and a suspend by a flat battery: what came before
    // it goes to the disk with it.
    if (sample.screenLocked) store_.requestSync();
    write(*current_);
}

bool Sampler::write(const SessionRow& row) {
    // Sessions closed while the store could not write go first, so that ids keep their order.
    while (!closed_.empty()) {
        Closed& c = closed_.front();
        if (!put(c.id, c.row)) return false;
        closed_.pop_front();
    }
    return put(currentID_, row);
}

bool Sampler::put(qint64& id, const SessionRow& row) {
    // A session whose insert failed (a locked or full database) is inserted by the next write
    // that can be made, with everything it gathered meanwhile.
    if (id >= 1) return store_.updateSession(id, row);
    id = store_.openSession(row);
    return id >= 1;
}

void Sampler::keepClosed() {
    // A store that refuses writes for hours (a disk that stays full) keeps the newest of them.
    constexpr std::size_t kMaxClosed = 1000;
    if (closed_.size() >= kMaxClosed) {
        closed_.pop_front();
        if (!closedDropped_)
            qWarning().noquote() << QStringLiteral(
                "CorvaAgent: banco de dados recusa gravações; as sessões fechadas mais antigas "
                "não gravadas foram descartadas");
        closedDropped_ = true;
    }
    closed_.push_back({currentID_, *current_});
}

void Sampler::flushCurrent() {
    // A pause or a quit: this write goes to the disk at once.
    if (current_) {
        store_.requestSync();
        if (!write(*current_)) keepClosed();
    }
    current_.reset();
    currentID_ = -1;
}

}  // namespace corva
