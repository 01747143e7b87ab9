#!/usr/bin/env python3
"""The analysis views under a real X server with a window manager (started by
xvfb_session.py), driven from the keyboard as a person would: load the bundled coefficients,
open each view of the 解析 menu (Alt+A and the item's letter), resize the window and see the
view follow it, zoom with the wheel, print a view into a PDF file, and go back to the view's
own response chart (Alt+A, R), which keeps its fixed place; then read a stereo wave and open
波形 (Alt+A, W): it fills the window and follows its size, the wheel zooms its time, a click
puts the cursor under the pointer, Alt+A, N shows the other channel. Screenshots are kept.

usage: xvfb_analysis_views.py KESTRIN SOURCE OUTDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

from xvfb_support import (check, exit_from_menu, failures, focus, grab, key,
                          start_window_manager, stop, type_path, until, wait_for, wait_only,
                          wait_other, wait_window, window_name, xdotool)

kestrin, source, outdir = sys.argv[1:4]
os.makedirs(outdir, exist_ok=True)
coeff = os.path.join(source, "examples", "coeff0.txt")


def hits(rgb, want):
    """Where the pixels are of the colour `want` ('red', 'green', 'blue')."""
    r, g, b = (rgb[:, :, i].astype(numpy.int32) for i in range(3))
    return {"red": (r > 180) & (g < 60) & (b < 60),
            "green": (g > 120) & (r < 60) & (b < 60),
            "blue": (b > 180) & (r < 60) & (g < 60)}[want]


def extent(wid, name, want):
    """Keeps a screenshot of the window as OUTDIR/name; the window's size and the box
    (x0, y0, x1, y1) around its pixels of the colour `want`, None when there are none."""
    rgb = grab(wid, os.path.join(outdir, name))
    h, w = rgb.shape[:2]
    ys, xs = numpy.nonzero(hits(rgb, want))
    box = (int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max())) if xs.size else None
    print("     %s: %dx%d, %s pixels in %s" % (name, w, h, want, box))
    return (w, h), box


def pixels(wid, name):
    """Keeps a screenshot of the window as OUTDIR/name; its width, height and pixels."""
    rgb = grab(wid, os.path.join(outdir, name))
    return rgb.shape[1], rgb.shape[0], rgb


def green_columns(w, h, rgb):
    """The x of every column holding at least 40 pixels of the cursor's green."""
    counts = hits(rgb, "green").sum(axis=0)
    return [int(x) for x in numpy.nonzero(counts >= 40)[0]]


def differ(a, b):
    return a.shape != b.shape or bool((a != b).any())


def spans(size, box, share):
    """The box reaches across at least `share` of the window's width."""
    return box is not None and (box[2] - box[0]) >= share * size[0]


work = tempfile.mkdtemp(prefix="kestrin-analysis-")
home = os.path.join(work, "home")
os.makedirs(home)
wm = start_window_manager(home)
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="xcb",
           LC_ALL="C.UTF-8")
proc = subprocess.Popen([kestrin], env=env, cwd=work)
try:
    main = wait_window(proc.pid, "無題 - Kestrin", timeout=15.0)
    if check(main is not None, "main window '無題 - Kestrin' appears"):
        xdotool("windowsize", "--sync", main, "900", "700")
        focus(main)
        key("alt+f", "l")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None, "Alt+F, L opens the file dialog"):
            type_path(coeff)
            check(wait_only(proc.pid, main), "the coefficient dialog closes on Enter")

        views = [("f", "freqz", "red"), ("i", "impulse", "blue"), ("s", "step", "blue"),
                 ("p", "poles", "green")]
        for letter, name, colour in views:
            key("alt+a", letter)
            share = 0.15 if name == "poles" else 0.6
            size, box = until(lambda: extent(main, "analysis-%s-900.png" % name, colour),
                              lambda v: spans(v[0], v[1], share))
            check(spans(size, box, share),
                  "Alt+A, %s: the %s view is drawn across the window" % (letter.upper(), name))

        # The frequency view follows the window's size, larger and smaller.
        key("alt+a", "f")
        for w, h in ((1240, 960), (640, 480)):
            xdotool("windowsize", "--sync", main, str(w), str(h))

            def follows(v, w=w):
                size, box = v
                return size[0] >= w - 2 and spans(size, box, 0.6) and box[2] > 0.8 * size[0]

            size, box = until(lambda: extent(main, "analysis-freqz-%dx%d.png" % (w, h), "red"),
                              follows)
            check(follows((size, box)),
                  "at %dx%d the gain curve reaches across the window (%s)" % (w, h, box))

        # The wheel zooms the frequency axis: the picture changes under the pointer.
        xdotool("windowsize", "--sync", main, "1000", "760")
        _, before = until(lambda: extent(main, "analysis-freqz-before-zoom.png", "red"),
                          lambda v: v[0][0] >= 998 and spans(v[0], v[1], 0.6))
        xdotool("mousemove", "--window", main, "500", "200")
        for _ in range(4):
            xdotool("click", "4")
            time.sleep(0.1)
        _, after = until(lambda: extent(main, "analysis-freqz-zoomed.png", "red"),
                         lambda v: v[1] is not None and v[1] != before)
        check(before is not None and after is not None and before != after,
              "four wheel notches zoom the frequency view")
        key("Home")

        # Ctrl+P prints the view shown into a PDF file, with its header.
        pdf = os.path.join(work, "freqz.pdf")
        key("ctrl+p")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None and window_name(dlg) == "印刷", "Ctrl+P opens '印刷'"):
            key("alt+f")
            type_path(pdf)
            check(wait_only(proc.pid, main), "Enter prints and closes the dialog")
            done = wait_for(lambda: os.path.exists(pdf) and subprocess.run(
                ["pdfinfo", pdf], capture_output=True).returncode == 0)
            if check(done, "the PDF file is written"):
                text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                                      text=True, timeout=60).stdout
                check("Coefficients: " + coeff in text and "Frequency response" in text and
                      "Printed: " in text, "the page has the header and the frequency view")
                shutil.copy(pdf, os.path.join(outdir, "analysis-freqz.pdf"))

        # Back to the view's own response chart: its fixed place, whatever the window's size.
        key("alt+a", "r")
        size, box = until(lambda: extent(main, "analysis-back-to-response.png", "red"),
                          lambda v: v[1] is not None and v[1][2] < 480 and v[0][0] > 900)
        check(box is not None and box[2] < 480 and size[0] > 900,
              "Alt+A, R shows the response chart in its fixed area again (%s)" % (box,))

        # 波形: a stereo wave read, the whole of it in the window.
        stereo = os.path.join(source, "tests", "fixtures", "wav", "generated",
                              "pywave-s16-stereo-44100.wav")
        key("alt+w", "l")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None, "Alt+W, L opens the file dialog"):
            type_path(stereo)
            check(wait_only(proc.pid, main), "the wave dialog closes on Enter")
        key("alt+a", "w")
        for w, h in ((1000, 760), (700, 520)):
            xdotool("windowsize", "--sync", main, str(w), str(h))

            def both(w=w, h=h):
                size, inbox = extent(main, "analysis-wave-%dx%d-in.png" % (w, h), "blue")
                _, outbox = extent(main, "analysis-wave-%dx%d-out.png" % (w, h), "red")
                return size, inbox, outbox

            def across(v, w=w):
                size, inbox, outbox = v
                return size[0] >= w - 2 and spans(size, inbox, 0.7) and \
                    spans(size, outbox, 0.7) and outbox[3] > inbox[3]

            size, inbox, outbox = until(both, across)
            check(across((size, inbox, outbox)),
                  "Alt+A, W at %dx%d: input above and output below across the window (%s, %s)"
                  % (w, h, inbox, outbox))
        xdotool("windowsize", "--sync", main, "1000", "760")
        before = until(lambda: pixels(main, "analysis-wave-before-zoom.png"),
                       lambda v: v[0] >= 998)
        xdotool("mousemove", "--window", main, "500", "250")
        for _ in range(3):
            xdotool("click", "4")
            time.sleep(0.1)
        zoomed = until(lambda: pixels(main, "analysis-wave-zoomed.png"),
                       lambda v: differ(v[2], before[2]))
        check(differ(zoomed[2], before[2]), "three wheel notches zoom the wave's time")
        # A click puts the cursor under the pointer, in both panels.
        xdotool("mousemove", "--window", main, "600", "250")
        xdotool("click", "1")
        with_cursor = until(lambda: pixels(main, "analysis-wave-cursor.png"),
                            lambda v: any(abs(x - 600) <= 3 for x in green_columns(*v)))
        cols = green_columns(*with_cursor)
        check(any(abs(x - 600) <= 3 for x in cols),
              "a click at x = 600 draws the cursor there (green columns %s)" % cols[:8])
        key("alt+a", "n")

        def other_channel(v):
            return v[:2] == with_cursor[:2] and differ(v[2], with_cursor[2])

        other = until(lambda: pixels(main, "analysis-wave-channel-2.png"), other_channel)
        check(other_channel(other), "Alt+A, N shows the other channel")
        key("alt+a", "r")
        exit_from_menu(proc)
finally:
    stop(proc, wm)
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)
