#!/usr/bin/python3
"""Checks the layering of CorvaAgent/ as read from the includes: no two folders include each
other (except capture/ and storage/: the store keeps the sampler's records), only platform/
includes platform/, the desktop (xcb, D-Bus, /etc paths) is reached only from platform/, and Qt
Quick and Qml only from settings/views/."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CorvaAgent")
ALLOWED_PAIRS = {("capture", "storage")}
DESKTOP = re.compile(r'#include\s*<(xcb/|QDBus|QtDBus)|"/etc/')
INCLUDE = re.compile(r'#include\s*"([^"]+)/[^/"]+"')
# settings/views/ is the views module, a shared library that the program does not link but
# loads when a window is first needed. Nothing else may include it (the program would need it
# linked) nor reach Qt Quick or Qml itself (the program would map the QML stack at start).
VIEWS = os.path.join("settings", "views")
QML = re.compile(r"#include\s*<(QtQuick|QtQml|QQuick|QQml|QJS)")

edges = {}
problems = []
for folder, _, files in os.walk(ROOT):
    here = os.path.relpath(folder, ROOT)
    for name in sorted(files):
        if not name.endswith((".cpp", ".h")):
            continue
        path = os.path.join(folder, name)
        shown = os.path.join(here, name)
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m and m.group(1) not in (here, "corva"):
                    edges.setdefault(here, {}).setdefault(m.group(1), shown)
                    if m.group(1).startswith("platform") and not here.startswith("platform"):
                        problems.append(f"{shown}:{number}: includes {m.group(1)}/")
                if not here.startswith("platform") and DESKTOP.search(line):
                    problems.append(f"{shown}:{number}: reaches the desktop outside platform/")
                if here != VIEWS and m and m.group(1) == VIEWS:
                    problems.append(f"{shown}:{number}: includes the views module {VIEWS}/")
                if here != VIEWS and QML.search(line):
                    problems.append(f"{shown}:{number}: reaches Qt Quick or Qml outside {VIEWS}/")

for a, targets in sorted(edges.items()):
    for b, where in sorted(targets.items()):
        if a < b and a in edges.get(b, {}) and (a, b) not in ALLOWED_PAIRS:
            problems.append(f"{a}/ and {b}/ include each other ({where}, {edges[b][a]})")

for p in problems:
    print("check-layers: " + p, file=sys.stderr)
if not problems:
    print("check-layers: the folders are layered")
sys.exit(1 if problems else 0)
