#include "platform/linux/X11ActiveWindow.h"

#include <xcb/res.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/XText.h"

namespace corva {

namespace {

// Longest property read, in 32-bit units: a title of 64 KiB is plenty, a hostile client's
// megabytes are cut off.
constexpr uint32_t kMaxWords = 16384;
constexpr uint8_t kBadWindow = XCB_WINDOW;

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
    conn_.setBatchCompanion([this](xcb_connection_t* c) { sendGuess(c); });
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
    Reply<xcb_get_property_reply_t> active(conn_.takeActiveWindow());
    Reply<xcb_get_input_focus_reply_t> focus(conn_.takeInputFocus());
    if (const auto w = cardinalOf(active.get()); w && *w) return *w;
    // No window manager that keeps _NET_ACTIVE_WINDOW: the focus, or the client it lies in.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == conn_.root())
        return 0;
    return clientOf(c, focus->focus);
}

X11ActiveWindow::Requests X11ActiveWindow::send(xcb_connection_t* c, xcb_window_t w) const {
    const auto& a = conn_.atoms();
    Requests r;
    r.window = w;
    r.netName = xcb_get_property(c, 0, w, a.netWmName, a.utf8String, 0, kMaxWords);
    r.name = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, kMaxWords);
    r.wmClass = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    r.pid = xcb_get_property(c, 0, w, a.netWmPid, XCB_ATOM_CARDINAL, 0, 1);
    r.gtk = xcb_get_property(c, 0, w, a.gtkApplicationId, XCB_ATOM_ANY, 0, 256);
    r.kde = xcb_get_property(c, 0, w, a.kdeDesktopFile, XCB_ATOM_ANY, 0, 256);
    if (conn_.hasXRes()) {
        const xcb_res_client_id_spec_t clientIds{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        r.res = xcb_res_query_client_ids(c, 1, &clientIds);
        r.hasRes = true;
    }
    return r;
}

void X11ActiveWindow::discard(xcb_connection_t* c, const Requests& r) const {
    for (const auto& ck : {r.netName, r.name, r.wmClass, r.pid, r.gtk, r.kde})
        xcb_discard_reply(c, ck.sequence);
    if (r.hasRes) xcb_discard_reply(c, r.res.sequence);
}

void X11ActiveWindow::dropGuess(xcb_connection_t* c) {
    // Cookies of an older connection are void; discarding their numbers on this one would
    // throw away unrelated replies.
    if (guess_ && guessConnGen_ == conn_.generation()) discard(c, *guess_);
    guess_.reset();
}

void X11ActiveWindow::sendGuess(xcb_connection_t* c) {
    dropGuess(c);
    // A window id kept from an older connection does no harm: the guess is only used when
    // the batch names the same window.
    if (!lastWindow_) return;
    guess_ = send(c, lastWindow_);
    guessBatch_ = conn_.batchSerial();
    guessConnGen_ = conn_.generation();
}

std::optional<ActiveWindow::Info> X11ActiveWindow::current() {
    xcb_connection_t* c = conn_.get();
    if (!c) return std::nullopt;
    if (conn_.generation() != lastConnGen_ || resolver_.generation() != lastResolverGen_) {
        last_.reset();
        lastConnGen_ = conn_.generation();
        lastResolverGen_ = resolver_.generation();
    }
    const xcb_window_t w = activeWindow(c);
    // The requests that went out with the batch are for the right window when the user has
    // stayed in it; otherwise they are dropped and asked again for the one now in front.
    std::optional<Requests> requests;
    if (w && guess_ && guess_->window == w && guessConnGen_ == conn_.generation() &&
        guessBatch_ == conn_.batchSerial())
        requests.swap(guess_);
    else
        dropGuess(c);
    lastWindow_ = w;
    if (!w) return std::nullopt;
    if (!requests) requests = send(c, w);
    auto info = read(c, *requests);
    if (!info) lastWindow_ = 0;
    return info;
}

std::optional<ActiveWindow::Info> X11ActiveWindow::read(xcb_connection_t* c, const Requests& rq) {
    const auto& a = conn_.atoms();
    bool vanished = false;
    auto property = [&](xcb_get_property_cookie_t ck) {
        xcb_generic_error_t* err = nullptr;
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, ck, &err));
        const Reply<xcb_generic_error_t> error(err);
        if (error) vanished = vanished || error->error_code == kBadWindow;
        return r;
    };
    const auto netName = property(rq.netName);
    const auto name = property(rq.name);
    const auto wmClass = property(rq.wmClass);
    const auto netPid = property(rq.pid);
    const auto gtk = property(rq.gtk);
    const auto kde = property(rq.kde);
    qint32 resPid = 0;
    if (rq.hasRes) {
        xcb_generic_error_t* err = nullptr;
        Reply<xcb_res_query_client_ids_reply_t> r(xcb_res_query_client_ids_reply(c, rq.res, &err));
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
    if (vanished || xcb_connection_has_error(c)) return std::nullopt;

    // Mostly the window is the one of the last reading, unchanged: then the answer is too,
    // and decoding, cache key and lookup are skipped.
    std::string raw;
    raw.reserve(512);
    for (const auto* r :
         {netName.get(), name.get(), wmClass.get(), netPid.get(), gtk.get(), kde.get()}) {
        const uint32_t head[3] = {r ? 1u : 0u, r ? r->type : 0u, r ? uint32_t(r->format) : 0u};
        raw.append(reinterpret_cast<const char*>(head), sizeof head);
        if (!r) continue;
        const auto len = uint32_t(xcb_get_property_value_length(r));
        raw.append(reinterpret_cast<const char*>(&len), sizeof len);
        raw.append(static_cast<const char*>(xcb_get_property_value(r)), len);
    }
    raw.append(reinterpret_cast<const char*>(&resPid), sizeof resPid);
    if (last_ && last_->raw == raw) return last_->info;

    AppHints p;
    const QByteArrayView cls = bytesOf(wmClass.get());
    const qsizetype nul = cls.indexOf('\0');
    p.wmInstance = xtext::decode(nul < 0 ? cls : cls.first(nul), xtext::Encoding::Latin1);
    if (nul >= 0) p.wmClass = xtext::decode(cls.sliced(nul + 1), xtext::Encoding::Latin1);
    p.gtkId = xtext::decode(bytesOf(gtk.get()), xtext::Encoding::Utf8).trimmed();
    p.kdeFile = xtext::decode(bytesOf(kde.get()), xtext::Encoding::Utf8).trimmed();
    if (resPid > 0)
        p.pid = resPid;
    else if (const auto v = cardinalOf(netPid.get()); v && *v > 0 && *v <= INT32_MAX)
        p.pid = qint32(*v);

    Info info;
    info.pid = p.pid;
    if (const QByteArrayView t = bytesOf(netName.get()); !t.isEmpty()) {
        info.windowTitle = xtext::decode(t, xtext::Encoding::Utf8);
    } else if (name) {
        const QByteArrayView raw = bytesOf(name.get());
        if (name->type == XCB_ATOM_STRING)
            info.windowTitle = xtext::decode(raw, xtext::Encoding::Latin1);
        else if (name->type == a.utf8String)
            info.windowTitle = xtext::decode(raw, xtext::Encoding::Utf8);
        else if (name->type == a.compoundText)
            info.windowTitle = xtext::decode(raw, xtext::Encoding::CompoundText);
    }

    const AppResolver::App app = resolver_.resolve(p);
    info.bundleID = app.bundleID;
    info.appName = app.appName;
    last_ = Last{std::move(raw), info};
    return info;
}

}  // namespace corva
