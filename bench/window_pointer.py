#!/usr/bin/env python3
"""Moves the pointer over a program's window for the shell benches, and
clicks there when asked (the X test extension, libX11 and libXtst loaded at
run time).

    window_pointer.py DISPLAY TITLE X Y [click]

(X, Y) is a point of the window whose title starts with TITLE, in the
window's own dots. Exits 1 when there is no such window.
"""
import ctypes
import re
import subprocess
import sys

display, title, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
click = len(sys.argv) > 5 and sys.argv[5] == "click"


def run(*args):
    return subprocess.run(args, capture_output=True).stdout.decode(errors="replace")


wid = None
for line in run("xwininfo", "-display", display, "-root", "-tree").splitlines():
    if ' "' + title in line:
        wid = line.split()[0]
        break
if wid is None:
    sys.exit("no window " + title)
info = run("xwininfo", "-display", display, "-id", wid)
left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
dpy = ctypes.c_void_p(x11.XOpenDisplay(display.encode()))
if not dpy.value:
    sys.exit("no display " + display)
xtst.XTestFakeMotionEvent(dpy, -1, left + x, top + y, 0)
x11.XSync(dpy, 0)
if click:
    for down in (1, 0):
        xtst.XTestFakeButtonEvent(dpy, 1, down, 0)
        x11.XSync(dpy, 0)
x11.XCloseDisplay(dpy)
