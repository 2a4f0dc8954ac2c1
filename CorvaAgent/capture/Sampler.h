#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <limits>
#include <optional>

#include "capture/Classifier.h"
#include "capture/Probes.h"
#include "capture/ProcessCPU.h"
#include "capture/Sample.h"
#include "capture/SessionRow.h"

namespace corva {

class Store;

// Every `interval` seconds: read the probes, clean the title, classify, and fold the sample
// into the open session, writing every change through to the store.
class Sampler : public QObject {
    Q_OBJECT
  public:
    struct Probes {
        ActiveWindow& window;
        IdleMonitor& idle;
        ProcessTimes& times;
    };
    using Clock = std::function<Timestamp()>;

    // A window sets its own title, of any length (X11 lets one read up to 64 KiB, a
    // compositor passes on what it gets). The stored title is cut to this many UTF-16 units,
    // at the end of a whole character; the raw title is cut to kMaxRawTitleLength before it is
    // cleaned, so a huge one is not worked through in full. Titles that differ only past the
    // cut make one session.
    static constexpr qsizetype kMaxTitleLength = 1024;
    static constexpr qsizetype kMaxRawTitleLength = 4 * kMaxTitleLength;
    // The application's identifier and name come from the window too (WM_CLASS, a
    // compositor's app_id) and are part of the session and the upload: cut the same way to
    // 255 units, the longest a desktop-file name or a D-Bus name can be, so a real one is kept
    // whole.
    static constexpr qsizetype kMaxBundleIDLength = 255;
    static constexpr qsizetype kMaxAppNameLength = 255;

    // `clock` gives the samples' timestamps, the wall clock by default. `elapsed` measures the
    // time between two CPU readings: seconds on a clock that only moves forward, at its own
    // pace, whatever is done to the wall clock (an NTP step, a manual change); by default the
    // monotonic clock, or `clock` when only that is given. `sinceBoot` is the time that really
    // passed, a suspend included (the wall clock counts one too, the monotonic clock does
    // not): what the wall clock is held against to tell that it was set; by default the boot
    // clock, else `elapsed`, else `clock`. Tests inject their own.
    Sampler(Store& store, double interval, Probes probes, Clock clock = {}, Clock elapsed = {},
            Clock sinceBoot = {}, QObject* parent = nullptr);

    std::function<void(const Sample&)> onUpdate;
    std::function<bool()> isPaused;
    // Whether windows can be observed at all; while it says no, a tick stores nothing (the
    // open session is written once more and closed), since an observation without the window
    // in front would be a guess.
    std::function<bool()> canObserve;

    void start();
    void flushCurrent();

    // Exposed for tests and the shell; the open session, if any, and its row id (-1 if none).
    const std::optional<SessionRow>& current() const { return current_; }
    qint64 currentID() const { return currentID_; }

    // One tick, as the timer runs it (public so that tests can step the sampler).
    void tick();

    // How far the wall clock may drift from the boot clock within a session before it counts
    // as set. Both run at the same pace (NTP slews them alike), so any difference is a step;
    // below this one a session is at most that much off, and two readings a moment apart
    // never differ by it.
    static constexpr double kClockSlack = 2.0;

  private:
    // `since` is the boot clock at the tick.
    void accumulate(const Sample& sample, Timestamp since);
    // The open session as it stands now, into the store, after any closed ones still waiting;
    // false when the store could not write.
    bool write(const SessionRow& row);
    // One session into the store: its row updated, or inserted when it has none yet. False
    // when the store could not write.
    bool put(qint64& id, const SessionRow& row);
    // The open session as it was closed, when the store could not take its last state.
    void keepClosed();

    Store& store_;
    Probes probes_;
    ProcessCPU cpu_;
    Classifier classifier_;
    double interval_;
    double maxSessionSeconds_ = 600.0;
    QTimer* timer_ = nullptr;
    std::optional<SessionRow> current_;
    qint64 currentID_ = -1;
    // Sessions closed while the store could not write (locked, full), oldest first.
    struct Closed {
        qint64 id;
        SessionRow row;
    };
    std::deque<Closed> closed_;
    bool closedDropped_ = false;
    Clock clock_;
    Clock elapsed_;
    Clock sinceBoot_;  // empty: the wall clock is all there is
    // The open session's first sample, as the clocks read it (its startTS may be later, see
    // accumulate), and its latest sample's wall-clock time.
    Timestamp firstWall_ = 0, firstSince_ = 0, lastWall_ = 0;
    // The latest time on any stored session: nothing is stored before it.
    Timestamp stored_ = -std::numeric_limits<Timestamp>::infinity();
    std::optional<QString> lastRawTitle_, lastBundleID_;
    QString lastCleanTitle_;
    AppCategory lastCategory_{};
};

}  // namespace corva
