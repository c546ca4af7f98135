#!/usr/bin/env python3
"""Watches a program's window on an X display for the start-up benches.

    window_watch.py DISPLAY TITLE PID

Waits for the window whose title starts with TITLE to be viewable, then for
its contents to show a picture (more than one colour), and prints
"viewable_ms pictured_ms first_plain": the two moments (ms since the epoch)
and 1 when the first read after the window became viewable showed one plain
colour (the window was seen empty), else 0. Exits 1 when PID ends first.
Each read is a process of its own (xwininfo, xwd).
"""
import os
import subprocess
import sys
import time

display, title, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])


def alive():
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def run(*args):
    return subprocess.run(args, capture_output=True).stdout


def window():
    for line in run("xwininfo", "-display", display, "-root", "-tree").decode(errors="replace").splitlines():
        if ' "' + title in line:
            return line.split()[0]
    return None


def pictured(wid):
    # An XWD dump: its header, the colour map, then the dots.
    data = run("xwd", "-display", display, "-id", wid, "-silent")
    if len(data) < 100:
        return False
    header = int.from_bytes(data[0:4], "big")
    colours = int.from_bytes(data[76:80], "big")
    dots = data[header + 12 * colours:]
    return len({dots[i:i + 3] for i in range(0, len(dots) - 4, 4 * 61)}) > 1


wid = None
while True:
    if not alive():
        sys.exit(1)
    wid = wid or window()
    if wid and b"IsViewable" in run("xwininfo", "-display", display, "-id", wid):
        break
viewable = time.time_ns() // 1000000
plain = 0
while not pictured(wid):
    plain = 1
    if not alive():
        sys.exit(1)
print(viewable, time.time_ns() // 1000000, plain)
