#!/usr/bin/python3
"""Stand-ins for the screen-lock sources on a private session bus, for the probes' tests.

  fake-lock-service.py [logind=true|false|hang] [gnome=...] [freedesktop=...]

logind serves LockedHint of /org/freedesktop/login1/session/auto (org.freedesktop.DBus.Properties
Get); gnome and freedesktop serve GetActive. "hang" never replies. Prints "ready" once every
name is owned and "call SOURCE" for each call. Run with /usr/bin/python3 (python3-dbus, -gi).
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
modes = dict(arg.split("=", 1) for arg in sys.argv[1:])
keep = []


class Logind(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v",
                         async_callbacks=("ok", "err"))
    def Get(self, iface, prop, ok, err):
        print("call logind", iface, prop, flush=True)
        if modes["logind"] == "hang":
            return
        if iface != "org.freedesktop.login1.Session" or prop != "LockedHint":
            err(dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.UnknownProperty"))
            return
        ok(dbus.Boolean(modes["logind"] == "true", variant_level=1))


def saver(source, iface):
    class Saver(dbus.service.Object):
        @dbus.service.method(iface, in_signature="", out_signature="b",
                             async_callbacks=("ok", "err"))
        def GetActive(self, ok, err):
            print("call", source, flush=True)
            if modes[source] != "hang":
                ok(modes[source] == "true")
    return Saver


if "logind" in modes:
    keep.append(dbus.service.BusName("org.freedesktop.login1", bus))
    keep.append(Logind(bus, "/org/freedesktop/login1/session/auto"))
if "gnome" in modes:
    keep.append(dbus.service.BusName("org.gnome.ScreenSaver", bus))
    keep.append(saver("gnome", "org.gnome.ScreenSaver")(bus, "/org/gnome/ScreenSaver"))
if "freedesktop" in modes:
    keep.append(dbus.service.BusName("org.freedesktop.ScreenSaver", bus))
    keep.append(saver("freedesktop", "org.freedesktop.ScreenSaver")(bus, "/ScreenSaver"))
print("ready", flush=True)
GLib.MainLoop().run()
