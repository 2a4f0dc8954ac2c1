#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>

namespace corva {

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

  private:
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
};

}  // namespace corva
