#include "platform/linux/XcbConnection.h"

#include <xcb/res.h>
#include <xcb/screensaver.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace corva {

namespace {
constexpr auto kRetryEvery = std::chrono::seconds(1);
constexpr auto kBatchFreshFor = std::chrono::milliseconds(50);
}  // namespace

XcbConnection::XcbConnection(QByteArray display) : display_(std::move(display)) {
    // Writing to a server that has gone away must fail with EPIPE, not end the agent.
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

XcbConnection::~XcbConnection() {
    drop();
}

void XcbConnection::discardBatch() {
    if (batch_.live && conn_ && !xcb_connection_has_error(conn_)) {
        if (!batch_.activeTaken) xcb_discard_reply(conn_, batch_.active.sequence);
        if (!batch_.focusTaken) xcb_discard_reply(conn_, batch_.focus.sequence);
        if (!batch_.idleTaken && hasScreenSaver_) xcb_discard_reply(conn_, batch_.idle.sequence);
        if (!batch_.statusTaken) xcb_discard_reply(conn_, batch_.status.sequence);
    }
    batch_ = {};
}

xcb_connection_t* XcbConnection::batchFor(bool Batch::*taken) {
    xcb_connection_t* c = get();
    if (!c) {
        batch_ = {};
        return nullptr;
    }
    const auto now = std::chrono::steady_clock::now();
    if (batch_.live && !(batch_.*taken) && now - batch_.sent < kBatchFreshFor) return c;
    discardBatch();
    batch_.live = true;
    batch_.sent = now;
    batch_.active = xcb_get_property(c, 0, root_, atoms_.netActiveWindow, XCB_ATOM_WINDOW, 0, 1);
    batch_.focus = xcb_get_input_focus(c);
    if (hasScreenSaver_) batch_.idle = xcb_screensaver_query_info(c, root_);
    batch_.status = xcb_get_property(c, 0, root_, atoms_.screensaverStatus, XCB_ATOM_ANY, 0, 3);
    ++batchSerial_;
    if (companion_) companion_(c);
    xcb_flush(c);
    return c;
}

template <typename Reply, typename Cookie>
XcbReply<Reply> XcbConnection::take(bool Batch::*taken, Cookie Batch::*cookie,
                                    Reply* (*reply)(xcb_connection_t*, Cookie,
                                                    xcb_generic_error_t**)) {
    xcb_connection_t* c = batchFor(taken);
    if (!c) return nullptr;
    batch_.*taken = true;
    xcb_generic_error_t* err = nullptr;
    XcbReply<Reply> r(reply(c, batch_.*cookie, &err));
    XcbReply<xcb_generic_error_t> dropped(err);
    return r;
}

XcbReply<xcb_get_property_reply_t> XcbConnection::takeActiveWindow() {
    return take(&Batch::activeTaken, &Batch::active, &xcb_get_property_reply);
}

XcbReply<xcb_get_input_focus_reply_t> XcbConnection::takeInputFocus() {
    return take(&Batch::focusTaken, &Batch::focus, &xcb_get_input_focus_reply);
}

XcbReply<xcb_screensaver_query_info_reply_t> XcbConnection::takeIdleInfo() {
    // Without the extension the batch, which still goes out for the others, has no such
    // request; asking again for the batch finds the same one.
    if (!batchFor(&Batch::idleTaken) || !hasScreenSaver_) return nullptr;
    return take(&Batch::idleTaken, &Batch::idle, &xcb_screensaver_query_info_reply);
}

XcbReply<xcb_get_property_reply_t> XcbConnection::takeScreensaverStatus() {
    return take(&Batch::statusTaken, &Batch::status, &xcb_get_property_reply);
}

void XcbConnection::drop() {
    if (conn_) xcb_disconnect(conn_);
    conn_ = nullptr;
    root_ = 0;
    atoms_ = {};
    hasXRes_ = hasScreenSaver_ = false;
    batch_ = {};  // its cookies belonged to the old connection
}

xcb_connection_t* XcbConnection::get() {
    if (conn_ && xcb_connection_has_error(conn_)) drop();
    if (!conn_) {
        const auto now = std::chrono::steady_clock::now();
        if (!tried_ || now - lastAttempt_ >= kRetryEvery) {
            tried_ = true;
            lastAttempt_ = now;
            connect();
        }
    }
    return conn_;
}

void XcbConnection::connect() {
    int screenNum = 0;
    // DISPLAY is read on every attempt; an empty one means there is no X session.
    const QByteArray display = display_.isEmpty() ? qgetenv("DISPLAY") : display_;
    if (display.isEmpty()) return;
    xcb_connection_t* c = xcb_connect(display.constData(), &screenNum);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNum && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return;
    }
    root_ = it.data->root;

    // Every atom, and the extensions' versions, in one round trip.
    static const std::pair<const char*, xcb_atom_t Atoms::*> names[] = {
        {"_NET_ACTIVE_WINDOW", &Atoms::netActiveWindow},
        {"_NET_WM_NAME", &Atoms::netWmName},
        {"_NET_WM_PID", &Atoms::netWmPid},
        {"UTF8_STRING", &Atoms::utf8String},
        {"COMPOUND_TEXT", &Atoms::compoundText},
        {"WM_STATE", &Atoms::wmState},
        {"_GTK_APPLICATION_ID", &Atoms::gtkApplicationId},
        {"_KDE_NET_WM_DESKTOP_FILE", &Atoms::kdeDesktopFile},
        {"_SCREENSAVER_STATUS", &Atoms::screensaverStatus},
        {"LOCK", &Atoms::lock},
    };
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(strlen(names[i].first)), names[i].first);
    xcb_prefetch_extension_data(c, &xcb_res_id);
    xcb_prefetch_extension_data(c, &xcb_screensaver_id);
    for (size_t i = 0; i < std::size(names); ++i) {
        const XcbReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms_.*(names[i].second) = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    const xcb_query_extension_reply_t* ss = xcb_get_extension_data(c, &xcb_screensaver_id);
    hasXRes_ = res && res->present;
    hasScreenSaver_ = ss && ss->present;
    if (hasXRes_) {
        // Client-id queries need version 1.2; older servers have only the pid-less requests.
        const XcbReply<xcb_res_query_version_reply_t> v(
            xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
        hasXRes_ = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
    }
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        atoms_ = {};
        return;
    }
    conn_ = c;
    ++generation_;
}

}  // namespace corva
