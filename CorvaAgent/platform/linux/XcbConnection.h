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

namespace corva {

// An xcb reply (or error), freed with free() when it goes, as xcb asks.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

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

    // The requests of a tick that need only the root window (active window, input focus, idle
    // time, screen-saver status) go out together when a probe first asks for one of them; the
    // other probes then find their replies already there, so a tick costs one round trip, or
    // two when the window in front has changed. A reply asked for twice, or after 50 ms, comes
    // from a fresh batch. Each returns null when there is no connection (or no such
    // extension).
    XcbReply<xcb_get_property_reply_t> takeActiveWindow();
    XcbReply<xcb_get_input_focus_reply_t> takeInputFocus();
    XcbReply<xcb_screensaver_query_info_reply_t> takeIdleInfo();
    XcbReply<xcb_get_property_reply_t> takeScreensaverStatus();

    // Further requests sent with every root batch, before it is flushed, so that they share
    // its round trip (the window probe asks there for the window that was in front last time).
    void setBatchCompanion(std::function<void(xcb_connection_t*)> companion) {
        companion_ = std::move(companion);
    }
    // Counts root batches sent; tells a companion whether its requests went with this one.
    quint64 batchSerial() const { return batchSerial_; }

  private:
    struct Batch {
        bool live = false;
        std::chrono::steady_clock::time_point sent{};
        xcb_get_property_cookie_t active{}, status{};
        xcb_get_input_focus_cookie_t focus{};
        xcb_screensaver_query_info_cookie_t idle{};
        bool activeTaken = false, focusTaken = false, idleTaken = false, statusTaken = false;
    };
    // A live batch in which `taken` is still false, or null without a connection.
    xcb_connection_t* batchFor(bool Batch::*taken);
    // The reply to the batch's `cookie`, marked taken; an error is dropped.
    template <typename Reply, typename Cookie>
    XcbReply<Reply> take(bool Batch::*taken, Cookie Batch::*cookie,
                         Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**));
    void discardBatch();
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
    quint64 batchSerial_ = 0;
    std::function<void(xcb_connection_t*)> companion_;
};

}  // namespace corva
