#pragma once

#include <xcb/res.h>
#include <QString>
#include <optional>

#include "capture/Probes.h"
#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/XcbConnection.h"

namespace corva {

// The frontmost application from the X server: the window named by the root's
// _NET_ACTIVE_WINDOW (else the input focus, walked up to its client window), its title,
// process and application. The window in front is watched (PropertyChangeMask, and its
// destruction): its title and its application's properties are read once and then again only
// after an event said they changed, in the connection's batch. So while the user stays in
// one window a reading costs no request of its own; after a switch, one more round trip.
class X11ActiveWindow : public ActiveWindow {
  public:
    // `locale` picks the localised application name ("pt_BR"); empty: LC_ALL, LC_MESSAGES,
    // LANG of the environment.
    X11ActiveWindow(XcbConnection& conn, DesktopEntryIndex& apps, QString locale = {});
    ~X11ActiveWindow() override;
    X11ActiveWindow(const X11ActiveWindow&) = delete;
    X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

    std::optional<Info> current() override;

    // Root of the process's files in /proc; tests point it at a fixture tree.
    void setProcRoot(const QString& root) { resolver_.setProcRoot(root); }

  private:
    // A group of the window's properties read together: whether an event said one changed,
    // and the sequence number of the request that read them last.
    struct Group {
        bool stale = true;
        unsigned readSeq = 0;
    };
    // The requests about the watched window, sent but not yet read.
    struct Pending {
        std::optional<xcb_get_property_cookie_t> netName, name;
        std::optional<xcb_get_property_cookie_t> wmClass, pid, gtk, kde;
        std::optional<xcb_res_query_client_ids_cookie_t> res;
    };
    // The window in front and what is known of it.
    struct Watched {
        xcb_window_t window = 0;
        quint64 connGen = 0;
        bool selected = false;  // its events come to this connection
        bool gone = false;      // destroyed, or a request about it failed with BadWindow
        Group title, app;
        Pending pending;
        QString windowTitle;
        AppHints hints;
        bool resolved = false;  // `resolvedApp` is the resolver's answer for `hints`
        AppResolver::App resolvedApp;
    };

    // Sends what is stale of the watched window; the sequence number of the first request,
    // or 0.
    unsigned send(xcb_connection_t* c);
    // Reads the replies of what send() asked.
    void collect(xcb_connection_t* c);
    bool event(const xcb_generic_event_t* e);
    void forgetOlderConnection();
    void lose();
    xcb_window_t activeWindow(xcb_connection_t* c);
    xcb_window_t clientOf(xcb_connection_t* c, xcb_window_t w);

    XcbConnection& conn_;
    AppResolver resolver_;
    Watched watched_;
    quint64 lastResolverGen_ = 0;
};

}  // namespace corva
