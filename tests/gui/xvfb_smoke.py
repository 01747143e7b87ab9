#!/usr/bin/env python3
"""Starts kestrin under a real X server (run through xvfb-run), waits for its window, keeps
a screenshot, drives it from the keyboard as a person would (the About box through the Help
menu, closed with Enter; exit through the Print menu) and checks how it ends. Also: a file
that cannot be opened on the command line gets the framework's message and exit status 1.

usage: xvfb_smoke.py KESTRIN OUTDIR
"""
import os
import subprocess
import sys
import tempfile
import time

kestrin, outdir = sys.argv[1], sys.argv[2]
os.makedirs(outdir, exist_ok=True)
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def xdotool(*args, timeout=10):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)


def wait_window(name, present=True, timeout=15.0):
    """The id of a visible window with exactly this name (or None once it is gone)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = xdotool("search", "--onlyvisible", "--name", "^" + name + "$")
        ids = r.stdout.split()
        if present and ids:
            return ids[0]
        if not present and not ids:
            return None
        time.sleep(0.1)
    return "timeout"


def screenshot(name):
    path = os.path.join(outdir, name)
    subprocess.run(["import", "-window", "root", path], check=False, timeout=30)
    with open(path, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "screenshot " + path)


def key(*keys):
    for k in keys:
        xdotool("key", "--clearmodifiers", k)
        time.sleep(0.3)


config = tempfile.mkdtemp(prefix="kestrin-xvfb-")
env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")

# 1. The main window, its screenshot, the About box from the keyboard, exit from the keyboard.
proc = subprocess.Popen([kestrin], env=env)
try:
    wid = wait_window("無題 - Kestrin")
    check(wid not in (None, "timeout"), "main window '無題 - Kestrin' appears")
    if wid not in (None, "timeout"):
        xdotool("windowfocus", "--sync", wid)
        time.sleep(0.5)
        screenshot("kestrin-main.png")
        key("alt+h", "a")
        about = wait_window("Kestrinのﾊﾞｰｼﾞｮﾝ情報")
        check(about not in (None, "timeout"), "Alt+H, A opens the About box")
        if about not in (None, "timeout"):
            screenshot("kestrin-about.png")
            key("Return")
            check(wait_window("Kestrinのﾊﾞｰｼﾞｮﾝ情報", present=False) is None,
                  "Enter closes the About box")
        xdotool("windowfocus", "--sync", wid)
        key("alt+p", "x")
        try:
            rc = proc.wait(timeout=15)
            check(rc == 0, "Alt+P, X ends the program with status 0 (got %s)" % rc)
        except subprocess.TimeoutExpired:
            check(False, "Alt+P, X ends the program")
finally:
    if proc.poll() is None:
        proc.kill()
        proc.wait()

# 2. A file that cannot be opened: the framework's message box, then status 1.
missing = os.path.join(config, "no-such-file.kst")
proc = subprocess.Popen([kestrin, missing], env=env)
try:
    box = wait_window("Kestrin")
    check(box not in (None, "timeout"), "a message box captioned 'Kestrin' appears")
    check(wait_window("無題 - Kestrin", timeout=0.5) == "timeout", "no main window meanwhile")
    if box not in (None, "timeout"):
        screenshot("kestrin-cannot-open.png")
        xdotool("windowfocus", "--sync", box)
        key("Return")
    rc = proc.wait(timeout=15)
    check(rc == 1, "the program then ends with status 1 (got %s)" % rc)
finally:
    if proc.poll() is None:
        proc.kill()
        proc.wait()

# 3. The version, with no window at all.
r = subprocess.run([kestrin, "--version"], capture_output=True, text=True, env=env, timeout=10)
check(r.returncode == 0 and r.stdout == "Kestrin ｱﾌﾟﾘｹｰｼｮﾝ 1.0.0.1\n",
      "--version prints the product name and version (%r)" % r.stdout)


sys.exit(1 if failures else 0)
