#pragma once

#include <xcb/res.h>
#include <QString>
#include <optional>
#include <string>

#include "capture/Probes.h"
#include "platform/linux/AppResolver.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/XcbConnection.h"

namespace corva {

// The frontmost application from the X server: the window named by the root's
// _NET_ACTIVE_WINDOW (else the input focus, walked up to its client window), its title,
// process and application. The window's own requests go out with the root batch for the
// window that was in front at the last reading, so while the user stays in one window a
// reading costs one round trip; after a switch, two.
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
    // The requests about one window, sent but not yet read.
    struct Requests {
        xcb_window_t window = 0;
        xcb_get_property_cookie_t netName{}, name{}, wmClass{}, pid{}, gtk{}, kde{};
        xcb_res_query_client_ids_cookie_t res{};
        bool hasRes = false;
    };
    Requests send(xcb_connection_t* c, xcb_window_t w) const;
    void discard(xcb_connection_t* c, const Requests& r) const;
    void dropGuess(xcb_connection_t* c);
    void sendGuess(xcb_connection_t* c);
    std::optional<Info> read(xcb_connection_t* c, const Requests& r);
    xcb_window_t activeWindow(xcb_connection_t* c);
    xcb_window_t clientOf(xcb_connection_t* c, xcb_window_t w);

    XcbConnection& conn_;
    AppResolver resolver_;

    // The window in front at the last reading, and the requests sent for it with a batch.
    xcb_window_t lastWindow_ = 0;
    std::optional<Requests> guess_;
    quint64 guessBatch_ = 0;
    quint64 guessConnGen_ = 0;

    // The replies of the last reading, byte for byte, and what they gave; forgotten when the
    // connection changes or the resolver forgot its answers.
    struct Last {
        std::string raw;
        Info info;
    };
    std::optional<Last> last_;
    quint64 lastConnGen_ = 0;
    quint64 lastResolverGen_ = 0;
};

}  // namespace corva
