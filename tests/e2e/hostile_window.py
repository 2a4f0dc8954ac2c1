#!/usr/bin/python3
"""A plain X client for the hostile-process tests: one mapped window with a title and
WM_CLASS ("hostile", "Hostile") and no application id, so the agent looks for the sandbox
files of its process. Prints "mapped" once the window is up and stays until stdin closes.

  hostile_window.py TITLE
"""
import sys

from Xlib import X, Xatom, display


def main():
    title = sys.argv[1]
    d = display.Display()
    screen = d.screen()
    w = screen.root.create_window(10, 10, 300, 120, 0, screen.root_depth, X.InputOutput,
                                  X.CopyFromParent, background_pixel=screen.white_pixel)
    w.set_wm_class("hostile", "Hostile")
    w.set_wm_name(title)
    w.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8,
                      title.encode())
    w.map()
    d.sync()
    print("mapped", hex(w.id), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
