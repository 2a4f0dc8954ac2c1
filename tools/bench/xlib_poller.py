#!/usr/bin/python3
"""A minimal window poller for comparison with the agent's own probes.

It reads what the agent reads, the way small open-source time trackers usually do it: a Python
loop that sleeps, then asks the X server through python3-xlib for the active window, its title,
class and pid, the idle time (MIT-SCREEN-SAVER) and the screen-saver lock property, and reads the
process's CPU time from /proc. It writes nothing anywhere; it only counts its own cost.

    /usr/bin/python3 tools/bench/xlib_poller.py [--interval 3] [--seconds 120 | --count N] [-v]

Prints key=value lines: observations, cpu_s (this process, user + system), and
cpu_us_per_observation.
"""
import argparse
import os
import resource
import sys
import time

from Xlib import X, Xatom, display, error


def cpu_seconds():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime


def proc_cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError, ValueError):
        return None


class Poller:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        a = self.d.intern_atom
        self.active = a("_NET_ACTIVE_WINDOW")
        self.net_name = a("_NET_WM_NAME")
        self.utf8 = a("UTF8_STRING")
        self.pid_atom = a("_NET_WM_PID")
        self.ss_status = a("_SCREENSAVER_STATUS")
        self.lock = a("LOCK")
        self.last = {}

    def prop(self, win, atom, type_=X.AnyPropertyType):
        try:
            p = win.get_full_property(atom, type_)
        except error.XError:
            return None
        return p.value if p is not None else None

    def observe(self):
        now = time.time()
        active = self.prop(self.root, self.active)
        obs = {"t": now, "title": "", "class": "", "pid": 0, "cpu": 0.0}
        if active is not None and len(active) and active[0]:
            win = self.d.create_resource_object("window", int(active[0]))
            title = self.prop(win, self.net_name, self.utf8)
            if title is None:
                title = self.prop(win, Xatom.WM_NAME)
            if isinstance(title, bytes):
                title = title.decode("utf-8", "replace")
            obs["title"] = title or ""
            try:
                cls = win.get_wm_class()
            except error.XError:
                cls = None
            obs["class"] = cls[1] if cls else ""
            pid = self.prop(win, self.pid_atom)
            obs["pid"] = int(pid[0]) if pid is not None and len(pid) else 0
        try:
            obs["idle"] = self.root.screensaver_query_info().idle / 1000.0
        except error.XError:
            obs["idle"] = 0.0
        status = self.prop(self.root, self.ss_status)
        obs["locked"] = bool(status is not None and len(status) and status[0] == self.lock)
        if obs["pid"]:
            ticks = proc_cpu_ticks(obs["pid"])
            prev = self.last.get(obs["pid"])
            if ticks is not None and prev is not None and now > prev[1]:
                hz = os.sysconf("SC_CLK_TCK")
                obs["cpu"] = 100.0 * (ticks - prev[0]) / hz / (now - prev[1])
            if ticks is not None:
                self.last[obs["pid"]] = (ticks, now)
        return obs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--interval", type=float, default=3.0)
    ap.add_argument("--seconds", type=float, default=0.0)
    ap.add_argument("--count", type=int, default=0)
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()

    poller = Poller()
    cpu0 = cpu_seconds()
    start = time.monotonic()
    n = 0
    while True:
        obs = poller.observe()
        n += 1
        if args.verbose:
            print(obs, flush=True)
        if args.count and n >= args.count:
            break
        if args.seconds and time.monotonic() - start >= args.seconds:
            break
        if args.interval > 0:
            time.sleep(args.interval)
    cpu = cpu_seconds() - cpu0
    print(f"observations={n}")
    print(f"cpu_s={cpu:.4f}")
    print(f"cpu_us_per_observation={cpu * 1e6 / n:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
