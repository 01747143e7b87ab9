#!/usr/bin/env python3
"""How long the real window takes to open its Wave menu (Alt+W) on the wave display with 8
stages: with a 10-minute stereo 44.1 kHz 16-bit wave against the 0.1-second example wave.
Measured from outside by x11_latency (it presses the keys, then polls the screen until the
pixels stop changing). Each run is a session as a user has it: start the program, load the
coefficients, read the wave, switch to the wave display, open the Wave menu; the first
opening is the one whose view repaints before the menu shows. Run on a display with a
window manager (bench/menu_latency.sh starts one).

usage: menu_latency.py KESTRIN X11_LATENCY SOURCE_DIR WORKDIR [RUNS]
Prints one row per wave, the median of RUNS sessions (default 5), and the ratio.
"""
import os
import re
import statistics
import subprocess
import sys
import time

import stable_cascade

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "cli"))
import wave_oracle  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "app"))
from xvfb_support import key, wait_for, xdotool  # noqa: E402

kestrin, latency, source, work = sys.argv[1:5]
runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5


def visible_named():
    ids = xdotool("search", "--onlyvisible", "--name", ".").stdout.split()
    return [w for w in ids if xdotool("getwindowname", w).stdout.strip()]


def focus(wid):
    xdotool("windowactivate", "--sync", wid)
    xdotool("windowfocus", "--sync", wid)
    time.sleep(0.5)


def choose_file(main, path):
    """In the file dialog the last keys opened: the full path typed over the name."""
    dlg = wait_for(lambda: [w for w in visible_named() if w != main])
    if not dlg:
        raise SystemExit("menu latency: the file dialog did not open")
    key("ctrl+a")
    xdotool("type", "--delay", "10", path, timeout=60)
    time.sleep(0.3)
    key("Return")
    if not wait_for(lambda: visible_named() == [main]):
        raise SystemExit("menu latency: the file dialog did not close")
    focus(main)


def make_inputs():
    coeff = os.path.join(work, "eight-stages.txt")
    stable_cascade.write_coefficients(coeff)
    long_wave = os.path.join(work, "ten-minutes-stereo.wav")
    frames = 600 * 44100
    data = frames * 4
    with open(long_wave, "wb") as f:
        f.write(wave_oracle.header(2, 44100, 44100 * 4, 4, 16, data))
        left = data
        while left:
            chunk = min(left, 1 << 24)
            f.write(os.urandom(chunk))
            left -= chunk
    return coeff, long_wave


def session(coeff, wave):
    """One session; the time of the first opening of the Wave menu, in ms."""
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), QT_QPA_PLATFORM="xcb",
               LC_ALL="C.UTF-8")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    proc = subprocess.Popen([kestrin], env=env, cwd=work)
    try:
        main = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name",
                                         "^無題 - Kestrin$").stdout.split() or [None])[0])
        if not main:
            raise SystemExit("menu latency: the main window did not appear")
        focus(main)
        key("alt+f", "l")
        choose_file(main, coeff)
        key("alt+w", "l")
        choose_file(main, wave)
        # The display dialog: Tab twice to the radio group, the wave display is its last
        # button, Space checks it, Enter for OK.
        key("alt+b", "d")
        if not wait_for(lambda: [w for w in visible_named() if w != main]):
            raise SystemExit("menu latency: the display dialog did not open")
        key("Tab", "Tab", "space", "Return")
        wait_for(lambda: visible_named() == [main])
        focus(main)
        time.sleep(1.0)
        geometry = dict(line.split("=") for line in
                        xdotool("getwindowgeometry", "--shell", main).stdout.split())
        x, y = int(geometry["X"]), int(geometry["Y"])
        r = subprocess.run([latency, "altkey", "w", str(x), str(y), "400", "250"],
                           capture_output=True, text=True, timeout=30)
        m = re.search(r"first change ([0-9.]+) ms", r.stdout)
        if not m:
            raise SystemExit("menu latency: the menu did not open (%s)" % r.stdout.strip())
        key("Escape")
        time.sleep(0.5)
        key("alt+p", "x")
        proc.wait(timeout=30)
        return float(m.group(1))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


coeff, long_wave = make_inputs()
example = os.path.join(source, "examples", "two-tones.wav")
short = [session(coeff, example) for _ in range(runs)]
longer = [session(coeff, long_wave) for _ in range(runs)]
os.remove(long_wave)
a, b = statistics.median(short), statistics.median(longer)
print("%-62s %9.1f ms  (median of %d: %s)" % ("Wave menu (Alt+W), 0.1 s example wave, 8 stages",
                                              a, runs, " ".join("%.1f" % t for t in short)))
print("%-62s %9.1f ms  (median of %d: %s)" % ("Wave menu (Alt+W), 10 min stereo 44.1 kHz, 8 stages",
                                              b, runs, " ".join("%.1f" % t for t in longer)))
ratio = b / a if a > 0 else float("inf")
print("%-62s %9.2fx  target <= 1.5x: %s" % ("Wave menu, 10 min against 0.1 s", ratio,
                                              "met" if ratio <= 1.5 else "MISSED"))
