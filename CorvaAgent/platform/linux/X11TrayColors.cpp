#include "platform/linux/X11TrayColors.h"

#include "platform/linux/TrayHost.h"

#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace corva {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

std::optional<QColor> X11TrayColors::foreground() {
    if (TrayHost::statusNotifierHost()) return std::nullopt;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> conn(c, xcb_disconnect);
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    const xcb_atom_t tray = intern(c, selection.constData());
    const xcb_atom_t colors = intern(c, "_NET_SYSTEM_TRAY_COLORS");
    if (tray == XCB_ATOM_NONE || colors == XCB_ATOM_NONE) return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, tray), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
    Reply<xcb_get_property_reply_t> prop(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // Anything but the twelve 32-bit values is a host that says nothing usable.
    if (!prop || prop->format != 32 || prop->type != XCB_ATOM_CARDINAL ||
        xcb_get_property_value_length(prop.get()) < 12 * 4)
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(prop.get()));
    auto channel = [](uint32_t x) { return int(qMin<uint32_t>(x, 65535) >> 8); };
    return QColor(channel(v[0]), channel(v[1]), channel(v[2]));
}

}  // namespace corva
