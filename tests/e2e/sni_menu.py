#!/usr/bin/python3
"""Drives a tray program's StatusNotifierItem menu over the session bus, as a panel would.

    sni_menu.py wait [SECONDS]        wait until an item is registered; print "service path"
    sni_menu.py list                  print the menu: "id<TAB>label<TAB>enabled<TAB>visible"
    sni_menu.py click LABEL-PREFIX    send "clicked" to the first item whose label starts so
    sni_menu.py activate              left-click the icon itself (Activate)

Needs python3-dbus; run with /usr/bin/python3 on the desktop's DBUS_SESSION_BUS_ADDRESS.
"""
import sys
import time

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


def items(bus):
    try:
        w = bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return [str(i) for i in w.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPS)]
    except dbus.DBusException:
        return []


def split(entry):
    # "service/path" or "service" alone (then the path is the default one)
    i = entry.find("/")
    return (entry, "/StatusNotifierItem") if i < 0 else (entry[:i], entry[i:])


def first_item(bus, timeout=0.0):
    deadline = time.monotonic() + timeout
    while True:
        found = items(bus)
        if found:
            return split(found[0])
        if time.monotonic() >= deadline:
            sys.exit("sni_menu: no StatusNotifierItem registered")
        time.sleep(0.1)


def layout(bus):
    svc, path = first_item(bus, 10)
    item = bus.get_object(svc, path)
    menu_path = item.Get(ITEM, "Menu", dbus_interface=PROPS)
    menu = bus.get_object(svc, menu_path)
    _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
    out = []

    def walk(node):
        ident, props, children = node
        if int(ident) != 0:
            out.append((int(ident), str(props.get("label", "")).replace("_", ""),
                        bool(props.get("enabled", True)), bool(props.get("visible", True))))
        for c in children:
            walk(c)

    walk(root)
    return menu, item, out


def main(argv):
    bus = dbus.SessionBus()
    cmd = argv[1] if len(argv) > 1 else "list"
    if cmd == "wait":
        svc, path = first_item(bus, float(argv[2]) if len(argv) > 2 else 15)
        print(svc, path)
    elif cmd == "list":
        _, _, entries = layout(bus)
        for e in entries:
            print("\t".join(str(x) for x in e))
    elif cmd == "click":
        menu, _, entries = layout(bus)
        for ident, label, enabled, visible in entries:
            if label.startswith(argv[2]) and enabled and visible:
                menu.Event(ident, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                           dbus_interface=MENU)
                print(ident, label)
                return 0
        sys.exit("sni_menu: no enabled item starting with %r" % argv[2])
    elif cmd == "activate":
        _, item, _ = layout(bus)
        item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
