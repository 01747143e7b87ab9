#!/usr/bin/env python3
"""Starts kestrin under a real X server (started by xvfb_session.py), waits for its window, keeps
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

from xvfb_support import (check, exit_from_menu, failures, focus, key, screenshot, stop, wait_gone,
                          wait_window)

kestrin, outdir = sys.argv[1], sys.argv[2]
os.makedirs(outdir, exist_ok=True)


def keep_screenshot(name):
    check(screenshot(outdir, name), "screenshot " + os.path.join(outdir, name))


config = tempfile.mkdtemp(prefix="kestrin-xvfb-")
env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")

# 1. The main window, its screenshot, the About box from the keyboard, exit from the keyboard.
proc = subprocess.Popen([kestrin], env=env)
try:
    wid = wait_window(proc.pid, "無題 - Kestrin", timeout=15.0)
    if check(wid is not None, "main window '無題 - Kestrin' appears"):
        focus(wid)
        time.sleep(0.5)
        keep_screenshot("kestrin-main.png")
        key("alt+h", "a")
        about = wait_window(proc.pid, "Kestrinのﾊﾞｰｼﾞｮﾝ情報", timeout=15.0)
        if check(about is not None, "Alt+H, A opens the About box"):
            keep_screenshot("kestrin-about.png")
            key("Return")
            check(wait_gone(proc.pid, about, timeout=15.0), "Enter closes the About box")
        focus(wid)
        exit_from_menu(proc)
finally:
    stop(proc)

# 2. A file that cannot be opened: the framework's message box, then status 1.
missing = os.path.join(config, "no-such-file.kst")
proc = subprocess.Popen([kestrin, missing], env=env)
try:
    box = wait_window(proc.pid, "Kestrin", timeout=15.0)
    check(box is not None, "a message box captioned 'Kestrin' appears")
    check(wait_window(proc.pid, "無題 - Kestrin", timeout=0.5) is None,
          "no main window meanwhile")
    if box is not None:
        keep_screenshot("kestrin-cannot-open.png")
        focus(box)
        key("Return")
    rc = proc.wait(timeout=15)
    check(rc == 1, "the program then ends with status 1 (got %s)" % rc)
finally:
    stop(proc)

# 3. The version, with no window at all.
r = subprocess.run([kestrin, "--version"], capture_output=True, text=True, env=env, timeout=10)
check(r.returncode == 0 and r.stdout == "kestrin 1.0.0.1\n" and r.stderr == "",
      "--version prints the program's name and version (%r)" % r.stdout)


sys.exit(1 if failures else 0)
