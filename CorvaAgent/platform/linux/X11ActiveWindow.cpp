#include "platform/linux/X11ActiveWindow.h"

#include <xcb/res.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/linux/XText.h"

namespace corva {

namespace {

// Longest property read, in 32-bit units: a title of 64 KiB is plenty, a hostile client's
// megabytes are cut off.
constexpr uint32_t kMaxWords = 16384;
constexpr uint8_t kBadWindow = XCB_WINDOW;
// Its property changes, and its destruction, which no window manager need report.
constexpr uint32_t kWatchMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

template <typename T>
using Reply = XcbReply<T>;

QByteArrayView bytesOf(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(r)),
            qsizetype(xcb_get_property_value_length(r))};
}

std::optional<uint32_t> cardinalOf(const xcb_get_property_reply_t* r) {
    if (!r || r->format != 32 || xcb_get_property_value_length(r) < 4) return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(r));
}

}  // namespace

X11ActiveWindow::X11ActiveWindow(XcbConnection& conn, DesktopEntryIndex& apps, QString locale)
    : conn_(conn), resolver_(apps, std::move(locale)) {
    conn_.setBatchCompanion({[this](xcb_connection_t* c) { return send(c); },
                             [this](const xcb_generic_event_t* e) { return event(e); }});
}

X11ActiveWindow::~X11ActiveWindow() {
    conn_.setBatchCompanion({});
}

xcb_window_t X11ActiveWindow::clientOf(xcb_connection_t* c, xcb_window_t w) {
    const auto& a = conn_.atoms();
    for (int depth = 0; depth < 32 && w && w != conn_.root(); ++depth) {
        const auto stateCk = xcb_get_property(c, 0, w, a.wmState, XCB_ATOM_ANY, 0, 1);
        const auto treeCk = xcb_query_tree(c, w);
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, stateCk, nullptr));
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCk, nullptr));
        if (state && state->type != XCB_ATOM_NONE) return w;
        if (!tree) return 0;
        w = tree->parent;
    }
    return 0;
}

xcb_window_t X11ActiveWindow::activeWindow(xcb_connection_t* c) {
    // Any client may name the root: it is no application, and watching it as one would take
    // the connection's own watch of the root away when the next window comes to the front.
    if (const xcb_window_t w = conn_.takeActiveWindow(); w && w != conn_.root()) return w;
    // No window manager that keeps _NET_ACTIVE_WINDOW: the focus, or the client it lies in.
    // Its changes come as no event, so it is asked every time.
    const Reply<xcb_get_input_focus_reply_t> focus(conn_.takeInputFocus());
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == conn_.root())
        return 0;
    return clientOf(c, focus->focus);
}

void X11ActiveWindow::lose() {
    watched_.gone = true;
    watched_.selected = false;
    watched_.title.stale = watched_.app.stale = true;
}

bool X11ActiveWindow::event(const xcb_generic_event_t* e) {
    forgetOlderConnection();
    const xcb_window_t w = watched_.window;
    if (!w) return false;
    const uint8_t type = e->response_type & 0x7f;
    if (type == 0) {
        // An unchecked request (the mask) on a window that has gone.
        const auto* err = reinterpret_cast<const xcb_generic_error_t*>(e);
        if (err->error_code != kBadWindow || err->resource_id != w) return false;
        lose();
        return true;
    }
    if (type == XCB_DESTROY_NOTIFY) {
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window != w) return false;
        lose();
        return true;
    }
    if (type != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
    if (p->window != w) return false;
    const auto& a = conn_.atoms();
    Group* g = nullptr;
    if (p->atom == XCB_ATOM_WM_NAME || p->atom == a.netWmName)
        g = &watched_.title;
    else if (p->atom == XCB_ATOM_WM_CLASS || p->atom == a.gtkApplicationId ||
             p->atom == a.kdeDesktopFile || p->atom == a.netWmPid)
        g = &watched_.app;
    // A change the server made before the last reading is already in it.
    if (!g || !sequenceAtOrAfter(e->full_sequence, g->readSeq)) return false;
    g->stale = true;
    return true;
}

void X11ActiveWindow::forgetOlderConnection() {
    // Window ids and cookies of an older connection are void; reading its cookies on this
    // one would take unrelated replies, or wait for ever.
    if (watched_.window && watched_.connGen != conn_.generation()) watched_ = {};
}

unsigned X11ActiveWindow::send(xcb_connection_t* c) {
    collect(c);
    Watched& m = watched_;
    if (!m.window) return 0;
    unsigned first = 0;
    const auto note = [&first](unsigned seq) {
        if (!first) first = seq;
    };
    // Watched before it is read, so that no change can fall between the two.
    if (!m.selected) {
        note(xcb_change_window_attributes(c, m.window, XCB_CW_EVENT_MASK, &kWatchMask).sequence);
        m.selected = true;
        m.gone = false;
    }
    const auto& a = conn_.atoms();
    Pending& p = m.pending;
    if (m.title.stale) {
        p.netName = xcb_get_property(c, 0, m.window, a.netWmName, a.utf8String, 0, kMaxWords);
        p.name = xcb_get_property(c, 0, m.window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, kMaxWords);
        note(p.netName->sequence);
        m.title = {false, p.netName->sequence};
    }
    if (m.app.stale) {
        p.wmClass = xcb_get_property(c, 0, m.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
        p.pid = xcb_get_property(c, 0, m.window, a.netWmPid, XCB_ATOM_CARDINAL, 0, 1);
        p.gtk = xcb_get_property(c, 0, m.window, a.gtkApplicationId, XCB_ATOM_ANY, 0, 256);
        p.kde = xcb_get_property(c, 0, m.window, a.kdeDesktopFile, XCB_ATOM_ANY, 0, 256);
        if (conn_.hasXRes()) {
            const xcb_res_client_id_spec_t ids{m.window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            p.res = xcb_res_query_client_ids(c, 1, &ids);
        }
        note(p.wmClass->sequence);
        m.app = {false, p.wmClass->sequence};
    }
    return first;
}

void X11ActiveWindow::collect(xcb_connection_t* c) {
    forgetOlderConnection();
    Watched& m = watched_;
    Pending p = std::exchange(m.pending, {});
    if (!p.netName && !p.wmClass) return;
    bool vanished = false;
    auto property = [&](const std::optional<xcb_get_property_cookie_t>& ck) {
        Reply<xcb_get_property_reply_t> r;
        if (!ck) return r;
        xcb_generic_error_t* err = nullptr;
        r.reset(xcb_get_property_reply(c, *ck, &err));
        const Reply<xcb_generic_error_t> error(err);
        if (error) vanished = vanished || error->error_code == kBadWindow;
        return r;
    };
    // The replies come in order, and the last was waited for with the batch's.
    const auto netName = property(p.netName);
    const auto name = property(p.name);
    const auto wmClass = property(p.wmClass);
    const auto netPid = property(p.pid);
    const auto gtk = property(p.gtk);
    const auto kde = property(p.kde);
    qint32 resPid = 0;
    if (p.res) {
        xcb_generic_error_t* err = nullptr;
        Reply<xcb_res_query_client_ids_reply_t> r(xcb_res_query_client_ids_reply(c, *p.res, &err));
        const Reply<xcb_generic_error_t> error(err);
        if (r) {
            for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem;
                 xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    resPid = qint32(*xcb_res_client_id_value_value(it.data));
                    break;
                }
            }
        }
    }
    // A window that went away before its properties were read is simply not there.
    if (vanished || xcb_connection_has_error(c)) {
        lose();
        return;
    }

    const auto& a = conn_.atoms();
    if (p.netName) {
        m.windowTitle.clear();
        if (const QByteArrayView t = bytesOf(netName.get()); !t.isEmpty()) {
            m.windowTitle = xtext::decode(t, xtext::Encoding::Utf8);
        } else if (name) {
            const QByteArrayView raw = bytesOf(name.get());
            if (name->type == XCB_ATOM_STRING)
                m.windowTitle = xtext::decode(raw, xtext::Encoding::Latin1);
            else if (name->type == a.utf8String)
                m.windowTitle = xtext::decode(raw, xtext::Encoding::Utf8);
            else if (name->type == a.compoundText)
                m.windowTitle = xtext::decode(raw, xtext::Encoding::CompoundText);
        }
    }
    if (p.wmClass) {
        AppHints h;
        const QByteArrayView cls = bytesOf(wmClass.get());
        const qsizetype nul = cls.indexOf('\0');
        h.wmInstance = xtext::decode(nul < 0 ? cls : cls.first(nul), xtext::Encoding::Latin1);
        if (nul >= 0) h.wmClass = xtext::decode(cls.sliced(nul + 1), xtext::Encoding::Latin1);
        h.gtkId = xtext::decode(bytesOf(gtk.get()), xtext::Encoding::Utf8).trimmed();
        h.kdeFile = xtext::decode(bytesOf(kde.get()), xtext::Encoding::Utf8).trimmed();
        if (resPid > 0)
            h.pid = resPid;
        else if (const auto v = cardinalOf(netPid.get()); v && *v > 0 && *v <= INT32_MAX)
            h.pid = qint32(*v);
        m.hints = std::move(h);
        m.resolved = false;
    }
}

std::optional<ActiveWindow::Info> X11ActiveWindow::current() {
    xcb_connection_t* c = conn_.get();
    if (!c) return std::nullopt;
    forgetOlderConnection();
    if (resolver_.generation() != lastResolverGen_) {
        lastResolverGen_ = resolver_.generation();
        watched_.resolved = false;
    }
    const xcb_window_t w = activeWindow(c);
    collect(c);
    if (!w) return std::nullopt;
    if (w != watched_.window) {
        // Another window in front: the last one is no longer watched (one that went away
        // needs nothing), and the new one is watched and read in the same round trip.
        if (watched_.window && watched_.selected && !watched_.gone) {
            const uint32_t none = 0;
            xcb_change_window_attributes(c, watched_.window, XCB_CW_EVENT_MASK, &none);
        }
        watched_ = {};
        watched_.window = w;
        watched_.connGen = conn_.generation();
        send(c);
        xcb_flush(c);
        collect(c);
    }
    if (watched_.gone || xcb_connection_has_error(c)) return std::nullopt;
    if (!watched_.resolved) {
        watched_.resolvedApp = resolver_.resolve(watched_.hints);
        watched_.resolved = true;
    }
    Info info;
    info.pid = watched_.hints.pid;
    info.windowTitle = watched_.windowTitle;
    info.bundleID = watched_.resolvedApp.bundleID;
    info.appName = watched_.resolvedApp.appName;
    return info;
}

}  // namespace corva
