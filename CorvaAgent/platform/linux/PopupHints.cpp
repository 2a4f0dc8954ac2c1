#include "platform/linux/PopupHints.h"

#include "platform/linux/XcbConnection.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <array>

namespace corva::PopupHints {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

void skipTaskbar(QWindow* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || window->isVisible()) return;
    xcb_connection_t* c = x11->connection();
    if (!c) return;
    window->create();
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> skip{atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE) return;
    // Appended, not replaced: Qt merges its own states with what is already there when it
    // maps the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state,
                        XCB_ATOM_ATOM, 32, uint32_t(skip.size()), skip.data());
    xcb_flush(c);
}

}  // namespace corva::PopupHints
