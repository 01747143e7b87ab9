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

from xvfb_support import (check, exit_from_menu, failures, focus, key, screenshot,
                          start_window_manager, stop, type_path, wait_for, wait_only, wait_other,
                          wait_window, window_name, xdotool)

kestrin, source, outdir = sys.argv[1:4]
os.makedirs(outdir, exist_ok=True)
coeff = os.path.join(source, "examples", "coeff0.txt")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def extent(wid, name, want):
    """Keeps a screenshot of the window as OUTDIR/name; the window's size and the box
    (x0, y0, x1, y1) around its pixels of the colour `want` ('red', 'green', 'blue'), None
    when there are none."""
    png = os.path.join(outdir, name)
    ppm = png[:-4] + ".ppm"
    subprocess.run(["import", "-window", wid, png], check=True, timeout=30)
    subprocess.run(["convert", png, ppm], check=True, timeout=30)
    w, h, rgb = read_ppm(ppm)
    os.remove(ppm)
    xs, ys = [], []
    for y in range(h):
        row = rgb[y * w * 3:(y + 1) * w * 3]
        for x in range(w):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            hit = {"red": r > 180 and g < 60 and b < 60,
                   "green": g > 120 and r < 60 and b < 60,
                   "blue": b > 180 and r < 60 and g < 60}[want]
            if hit:
                xs.append(x)
                ys.append(y)
    box = (min(xs), min(ys), max(xs), max(ys)) if xs else None
    print("     %s: %dx%d, %s pixels in %s" % (name, w, h, want, box))
    return (w, h), box


def pixels(wid, name):
    """Keeps a screenshot of the window as OUTDIR/name; its width, height and RGB bytes."""
    png = os.path.join(outdir, name)
    ppm = png[:-4] + ".ppm"
    subprocess.run(["import", "-window", wid, png], check=True, timeout=30)
    subprocess.run(["convert", png, ppm], check=True, timeout=30)
    w, h, rgb = read_ppm(ppm)
    os.remove(ppm)
    return w, h, rgb


def green_columns(w, h, rgb):
    """The x of every column holding at least 40 pixels of the cursor's green."""
    counts = [0] * w
    for y in range(h):
        row = rgb[y * w * 3:(y + 1) * w * 3]
        for x in range(w):
            if row[3 * x + 1] > 120 and row[3 * x] < 60 and row[3 * x + 2] < 60:
                counts[x] += 1
    return [x for x in range(w) if counts[x] >= 40]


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
        time.sleep(0.5)
        key("alt+f", "l")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None, "Alt+F, L opens the file dialog"):
            type_path(coeff)
            check(wait_only(proc.pid, main), "the coefficient dialog closes on Enter")
        time.sleep(0.5)

        views = [("f", "freqz", "red"), ("i", "impulse", "blue"), ("s", "step", "blue"),
                 ("p", "poles", "green")]
        for letter, name, colour in views:
            key("alt+a", letter)
            time.sleep(0.7)
            size, box = extent(main, "analysis-%s-900.png" % name, colour)
            check(spans(size, box, 0.15 if name == "poles" else 0.6),
                  "Alt+A, %s: the %s view is drawn across the window" % (letter.upper(), name))

        # The frequency view follows the window's size, larger and smaller.
        key("alt+a", "f")
        for w, h in ((1240, 960), (640, 480)):
            xdotool("windowsize", "--sync", main, str(w), str(h))
            time.sleep(0.8)
            size, box = extent(main, "analysis-freqz-%dx%d.png" % (w, h), "red")
            check(size[0] >= w - 2 and spans(size, box, 0.6) and box[2] > 0.8 * size[0],
                  "at %dx%d the gain curve reaches across the window (%s)" % (w, h, box))

        # The wheel zooms the frequency axis: the picture changes under the pointer.
        xdotool("windowsize", "--sync", main, "1000", "760")
        time.sleep(0.6)
        _, before = extent(main, "analysis-freqz-before-zoom.png", "red")
        xdotool("mousemove", "--window", main, "500", "200")
        for _ in range(4):
            xdotool("click", "4")
            time.sleep(0.1)
        time.sleep(0.6)
        _, after = extent(main, "analysis-freqz-zoomed.png", "red")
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
        time.sleep(0.7)
        size, box = extent(main, "analysis-back-to-response.png", "red")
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
        time.sleep(0.5)
        key("alt+a", "w")
        for w, h in ((1000, 760), (700, 520)):
            xdotool("windowsize", "--sync", main, str(w), str(h))
            time.sleep(0.8)
            size, inbox = extent(main, "analysis-wave-%dx%d-in.png" % (w, h), "blue")
            _, outbox = extent(main, "analysis-wave-%dx%d-out.png" % (w, h), "red")
            check(size[0] >= w - 2 and spans(size, inbox, 0.7) and spans(size, outbox, 0.7) and
                  outbox[3] > inbox[3],
                  "Alt+A, W at %dx%d: input above and output below across the window (%s, %s)"
                  % (w, h, inbox, outbox))
        xdotool("windowsize", "--sync", main, "1000", "760")
        time.sleep(0.6)
        before = pixels(main, "analysis-wave-before-zoom.png")
        xdotool("mousemove", "--window", main, "500", "250")
        for _ in range(3):
            xdotool("click", "4")
            time.sleep(0.1)
        time.sleep(0.6)
        zoomed = pixels(main, "analysis-wave-zoomed.png")
        check(zoomed[2] != before[2], "three wheel notches zoom the wave's time")
        # A click puts the cursor under the pointer, in both panels.
        xdotool("mousemove", "--window", main, "600", "250")
        xdotool("click", "1")
        time.sleep(0.6)
        with_cursor = pixels(main, "analysis-wave-cursor.png")
        cols = green_columns(*with_cursor)
        check(any(abs(x - 600) <= 3 for x in cols),
              "a click at x = 600 draws the cursor there (green columns %s)" % cols[:8])
        key("alt+a", "n")
        time.sleep(0.6)
        other = pixels(main, "analysis-wave-channel-2.png")
        check(other[:2] == with_cursor[:2] and other[2] != with_cursor[2],
              "Alt+A, N shows the other channel")
        key("alt+a", "r")
        time.sleep(0.5)
        exit_from_menu(proc)
finally:
    stop(proc, wm)
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)
