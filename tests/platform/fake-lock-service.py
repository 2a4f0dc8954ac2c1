#!/usr/bin/python3
"""Stand-ins for the screen-lock sources on a private session bus, for the probes' tests.

  fake-lock-service.py [logind=true|false|hang] [gnome=...] [freedesktop=...]

logind serves LockedHint of /org/freedesktop/login1/session/auto (org.freedesktop.DBus.Properties
Get), and as logind does, GetSession("auto") of its manager gives the session's own path
(/org/freedesktop/login1/session/_31), where PropertiesChanged is emitted; gnome and freedesktop
serve GetActive and emit ActiveChanged. "hang" never replies. A line "SOURCE=true|false" on
standard input changes that source's answer and emits its signal. Prints "ready" once every name
is owned, "call SOURCE" for each call and "resolve logind" for each GetSession. The bus is the
session bus, or the one named by $CORVA_LOCK_BUS. Run with /usr/bin/python3 (python3-dbus, -gi).
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = (dbus.bus.BusConnection(os.environ["CORVA_LOCK_BUS"]) if os.environ.get("CORVA_LOCK_BUS")
       else dbus.SessionBus())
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

    @dbus.service.signal("org.freedesktop.DBus.Properties", signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s", out_signature="o")
    def GetSession(self, name):
        print("resolve logind", name, flush=True)
        return dbus.ObjectPath(SESSION_PATH)


SESSION_PATH = "/org/freedesktop/login1/session/_31"
objects = {}


def saver(source, iface):
    class Saver(dbus.service.Object):
        @dbus.service.method(iface, in_signature="", out_signature="b",
                             async_callbacks=("ok", "err"))
        def GetActive(self, ok, err):
            print("call", source, flush=True)
            if modes[source] != "hang":
                ok(modes[source] == "true")

        @dbus.service.signal(iface, signature="b")
        def ActiveChanged(self, active):
            pass
    return Saver


def command(source, cond):
    line = sys.stdin.readline()
    if not line:
        return False
    name, _, value = line.strip().partition("=")
    if name in modes and value in ("true", "false", "hang"):
        modes[name] = value
        target = objects.get(name)
        if target is not None and value != "hang":
            if name == "logind":
                target.PropertiesChanged("org.freedesktop.login1.Session",
                                         {"LockedHint": dbus.Boolean(value == "true")}, [])
            else:
                target.ActiveChanged(value == "true")
        print("set", name, value, flush=True)
    return True


if "logind" in modes:
    keep.append(dbus.service.BusName("org.freedesktop.login1", bus))
    keep.append(Logind(bus, "/org/freedesktop/login1/session/auto"))
    objects["logind"] = Logind(bus, SESSION_PATH)
    keep.append(Manager(bus, "/org/freedesktop/login1"))
if "gnome" in modes:
    keep.append(dbus.service.BusName("org.gnome.ScreenSaver", bus))
    objects["gnome"] = saver("gnome", "org.gnome.ScreenSaver")(bus, "/org/gnome/ScreenSaver")
if "freedesktop" in modes:
    keep.append(dbus.service.BusName("org.freedesktop.ScreenSaver", bus))
    objects["freedesktop"] = saver("freedesktop", "org.freedesktop.ScreenSaver")(bus, "/ScreenSaver")
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
print("ready", flush=True)
GLib.MainLoop().run()
