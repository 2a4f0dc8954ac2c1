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

bool XcbConnection::handle(const xcb_generic_event_t* e) {
    if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->window == root_) {
            RootValue* v = p->atom == atoms_.netActiveWindow     ? &active_
                           : p->atom == atoms_.screensaverStatus ? &status_
                                                                 : nullptr;
            // A change the server made before the last reading is already in its value.
            if (!v || !sequenceAtOrAfter(e->full_sequence, v->readSeq)) return false;
            v->stale = true;
            return true;
        }
    }
    return companion_.event ? companion_.event(e) : false;
}

bool XcbConnection::dispatch(xcb_connection_t* c, unsigned before) {
    bool missed = false;
    // Before a batch the socket is read for what has come; after it, everything the server
    // sent before the batch's replies is already in xcb's queue.
    while (xcb_generic_event_t* raw =
               before ? xcb_poll_for_queued_event(c) : xcb_poll_for_event(c)) {
        const XcbReply<xcb_generic_event_t> e(raw);
        if (handle(e.get()) && before && !sequenceAtOrAfter(e->full_sequence, before))
            missed = true;
    }
    return missed;
}

void XcbConnection::drainIfIdle(std::chrono::steady_clock::duration after) {
    if (!conn_ || xcb_connection_has_error(conn_)) return;
    if (std::chrono::steady_clock::now() - batch_.sent < after) return;
    // What the events make stale is read again by the next batch.
    dispatch(conn_, 0);
}

bool XcbConnection::sendRound(xcb_connection_t* c, bool first) {
    unsigned start = 0;
    const auto note = [&start](unsigned seq) {
        if (!start) start = seq;
    };
    std::optional<xcb_get_property_cookie_t> active, status;
    if (active_.stale) {
        active = xcb_get_property(c, 0, root_, atoms_.netActiveWindow, XCB_ATOM_WINDOW, 0, 1);
        note(active->sequence);
        active_.stale = false;
        active_.readSeq = active->sequence;
    }
    if (status_.stale) {
        status = xcb_get_property(c, 0, root_, atoms_.screensaverStatus, XCB_ATOM_ANY, 0, 3);
        note(status->sequence);
        status_.stale = false;
        status_.readSeq = status->sequence;
    }
    if (companion_.send) note(companion_.send(c));
    // The focus matters only while the root names no active window; without the idle query
    // it is also the request whose reply ends the round.
    const bool idle = first && hasScreenSaver_;
    std::optional<xcb_get_input_focus_cookie_t> focus;
    if (active || active_.value.value_or(0) == 0 || !idle) {
        focus = xcb_get_input_focus(c);
        note(focus->sequence);
    }
    std::optional<xcb_screensaver_query_info_cookie_t> idleCk;
    if (idle) {
        idleCk = xcb_screensaver_query_info(c, root_);
        note(idleCk->sequence);
    }
    xcb_flush(c);

    // Replies come in order: waiting for the last one reads all the others with it, so the
    // round sleeps once.
    if (idleCk) {
        xcb_generic_error_t* err = nullptr;
        batch_.idle.reset(xcb_screensaver_query_info_reply(c, *idleCk, &err));
        std::free(err);
    }
    if (focus) {
        xcb_generic_error_t* err = nullptr;
        batch_.focus.reset(xcb_get_input_focus_reply(c, *focus, &err));
        std::free(err);
    }
    const auto property = [c](RootValue& v, xcb_get_property_cookie_t ck) {
        xcb_generic_error_t* err = nullptr;
        const XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, ck, &err));
        std::free(err);
        v.value.reset();
        if (!r) {
            v.stale = true;
            return;
        }
        if (r->type != XCB_ATOM_NONE && r->format == 32 &&
            xcb_get_property_value_length(r.get()) >= 4)
            v.value = *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    };
    if (active) property(active_, *active);
    if (status) property(status_, *status);
    return dispatch(c, start);
}

xcb_connection_t* XcbConnection::batchFor(bool Batch::*taken) {
    xcb_connection_t* c = get();
    if (!c) {
        batch_ = {};
        return nullptr;
    }
    const auto now = std::chrono::steady_clock::now();
    if (batch_.live && !(batch_.*taken) && now - batch_.sent < kBatchFreshFor) return c;
    batch_ = {};
    batch_.live = true;
    batch_.sent = now;
    if (batchObserver_) batchObserver_();
    dispatch(c, 0);
    // An event of a change made before the batch may reach the socket only after the
    // batch's first look; then what it names is asked again at once, once: anything still
    // later belongs to the next batch.
    if (sendRound(c, true)) sendRound(c, false);
    // A server that went away during the batch answers nothing, not what was kept of it.
    if (xcb_connection_has_error(c)) {
        batch_ = {};
        return nullptr;
    }
    return c;
}

xcb_window_t XcbConnection::takeActiveWindow() {
    if (!batchFor(&Batch::activeTaken)) return 0;
    batch_.activeTaken = true;
    return active_.value.value_or(0);
}

XcbReply<xcb_get_input_focus_reply_t> XcbConnection::takeInputFocus() {
    if (!batchFor(&Batch::focusTaken)) return nullptr;
    batch_.focusTaken = true;
    return std::move(batch_.focus);
}

XcbReply<xcb_screensaver_query_info_reply_t> XcbConnection::takeIdleInfo() {
    if (!batchFor(&Batch::idleTaken)) return nullptr;
    batch_.idleTaken = true;
    return std::move(batch_.idle);
}

std::optional<uint32_t> XcbConnection::takeScreensaverStatus() {
    if (!batchFor(&Batch::statusTaken)) return std::nullopt;
    batch_.statusTaken = true;
    return status_.value;
}

void XcbConnection::drop() {
    if (conn_) xcb_disconnect(conn_);
    conn_ = nullptr;
    root_ = 0;
    atoms_ = {};
    hasXRes_ = hasScreenSaver_ = false;
    batch_ = {};
    active_ = status_ = {};  // read again from the next server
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
    // The root's active window and screen-saver status are followed through PropertyNotify
    // (the mask is this connection's own; nothing else of it listens on the root), before
    // they are first read.
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &rootMask);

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
    active_ = status_ = {};
    ++generation_;
}

}  // namespace corva
