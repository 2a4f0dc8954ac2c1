#pragma once

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace corva {

// An xcb reply (or error), freed with free() when it goes, as xcb asks.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Whether request sequence number `a` comes at or after `b`, across the wrap of 32 bits.
inline bool sequenceAtOrAfter(unsigned a, unsigned b) {
    return int32_t(a - b) >= 0;
}

// The process's one private connection to the X server, shared by the window and idle probes.
// It never ends the process: when the server goes away the connection is dropped, get()
// returns null, and a later call (at most once a second) connects afresh to $DISPLAY.
class XcbConnection {
  public:
    struct Atoms {
        xcb_atom_t netActiveWindow = 0, netWmName = 0, netWmPid = 0, utf8String = 0,
                   compoundText = 0, wmState = 0, gtkApplicationId = 0, kdeDesktopFile = 0,
                   screensaverStatus = 0, lock = 0;
    };

    // `display` such as ":1"; empty: $DISPLAY, read again on every attempt.
    explicit XcbConnection(QByteArray display = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // A working connection, or null when there is no reachable X server right now.
    xcb_connection_t* get();
    // Whether a connection is up, without trying to make one.
    bool connected() const { return conn_ != nullptr; }

    xcb_window_t root() const { return root_; }
    const Atoms& atoms() const { return atoms_; }
    bool hasXRes() const { return hasXRes_; }
    bool hasScreenSaver() const { return hasScreenSaver_; }
    // Counts connections made; window ids and cached answers of an older one are void.
    quint64 generation() const { return generation_; }

    // A tick's readings. The root's _NET_ACTIVE_WINDOW and _SCREENSAVER_STATUS are kept from
    // their last reading and asked again only after a PropertyNotify said they changed; the
    // events are not waited for but wait in the connection until the next batch drains them.
    // So while nothing changes, a batch is one request (the idle time, which must be exact)
    // and one round trip. The batch goes out when a probe first asks for one of these; a
    // reading asked for twice, or after 50 ms, comes from a fresh batch. Null or none when
    // there is no connection (or no such extension).
    //
    // The active window's id, 0 when the root names none.
    xcb_window_t takeActiveWindow();
    // The input focus; asked only while the root names no active window.
    XcbReply<xcb_get_input_focus_reply_t> takeInputFocus();
    XcbReply<xcb_screensaver_query_info_reply_t> takeIdleInfo();
    // The first item of the root's _SCREENSAVER_STATUS, none when it is not set.
    std::optional<uint32_t> takeScreensaverStatus();

    // The window probe's part of a batch: `send` puts its requests into the batch before it
    // is flushed, so that they share its round trip, and returns the sequence number of its
    // first one (0: none sent); `event` is given every event and error that is not about the
    // root and says whether it made something of the probe stale.
    struct Companion {
        std::function<unsigned(xcb_connection_t*)> send;
        std::function<bool(const xcb_generic_event_t*)> event;
    };
    void setBatchCompanion(Companion companion) { companion_ = std::move(companion); }
    // Told of every batch as it starts (which also reads the waiting events).
    void setBatchObserver(std::function<void()> observer) { batchObserver_ = std::move(observer); }

    // Reads the events waiting in the connection, sending nothing, when no batch has read them
    // for kDrainAfter: while the sampler pauses nobody asks, and a window changing its title
    // all the time would pile its events up in the X server.
    static constexpr auto kDrainAfter = std::chrono::seconds(20);
    void drainIfIdle(std::chrono::steady_clock::duration after = kDrainAfter);

  private:
    struct Batch {
        bool live = false;
        std::chrono::steady_clock::time_point sent{};
        XcbReply<xcb_get_input_focus_reply_t> focus;
        XcbReply<xcb_screensaver_query_info_reply_t> idle;
        bool activeTaken = false, focusTaken = false, idleTaken = false, statusTaken = false;
    };
    // A cached root property: its value, whether an event said it changed, and the sequence
    // number of the request that read it (a change the server made before that request is in
    // the value).
    struct RootValue {
        std::optional<uint32_t> value;
        bool stale = true;
        unsigned readSeq = 0;
    };
    // A live batch in which `taken` is still false, or null without a connection.
    xcb_connection_t* batchFor(bool Batch::*taken);
    // Sends what is stale and the idle query (or, without it, a focus request) and reads the
    // replies; true when an event found afterwards shows a change older than the batch.
    bool sendRound(xcb_connection_t* c, bool first);
    // Drains the events; `before`: the first request of the batch just read, or 0. True when
    // one made stale something the server had changed before that request.
    bool dispatch(xcb_connection_t* c, unsigned before);
    bool handle(const xcb_generic_event_t* e);
    void connect();
    void drop();

    QByteArray display_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    Atoms atoms_;
    bool hasXRes_ = false;
    bool hasScreenSaver_ = false;
    quint64 generation_ = 0;
    bool tried_ = false;
    std::chrono::steady_clock::time_point lastAttempt_{};
    Batch batch_;
    RootValue active_, status_;
    Companion companion_;
    std::function<void()> batchObserver_;
};

}  // namespace corva
