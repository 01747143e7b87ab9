#!/usr/bin/env python3
"""The X servers the window tests run on, while other servers hold the numbers a test might
count on (the x_decoys fixture): started side by side at the same moment, each gets a
display of its own that is none of the held ones, answers its own cookie and refuses the
other's; xvfb_session.py hands the command its display and passes its status back, and
whether the command ends, is killed or the session itself is killed (SIGTERM, SIGKILL),
neither the server nor the window manager is left running.

usage: xvfb_sessions.py
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

import x_decoys
from xvfb_support import check, failures, wait_for

here = os.path.dirname(os.path.abspath(__file__))
session = [sys.executable, os.path.join(here, "xvfb_session.py"), "--screen", "320x240x24"]


def answers(env):
    r = subprocess.run(["xdpyinfo"], env=env, capture_output=True, timeout=30)
    return r.returncode == 0


def server_gone(number):
    """Whether nothing serves the display number any more, within a few seconds."""
    return wait_for(lambda: not x_decoys.held(number), timeout=15) is not None


held_before = [n for n in x_decoys.NUMBERS if x_decoys.held(n)]
check(held_before == list(x_decoys.NUMBERS),
      "other X servers hold %s (held: %s)" % (x_decoys.NUMBERS, held_before))

scratch = tempfile.mkdtemp(prefix="kestrin-xsessions-")
try:
    # 1. Four sessions started at the same moment, as ctest -j starts window tests.
    hold = ('xdpyinfo >/dev/null && echo "$DISPLAY $XAUTHORITY"; read -r _; exit 0')
    procs = [subprocess.Popen(session + ["--", "sh", "-c", hold], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True) for _ in range(4)]
    started = []
    for proc in procs:
        for line in proc.stdout:
            m = re.fullmatch(r"(:\d+) (\S+)", line.strip())
            if m:
                started.append((m.group(1), dict(os.environ, DISPLAY=m.group(1),
                                                 XAUTHORITY=m.group(2))))
                break
    check(len(started) == len(procs), "four sessions started together all reach their server")
    names = [name for name, _ in started]
    check(len(set(names)) == len(names), "each on a display of its own: %s" % names)
    check(not {":%d" % n for n in x_decoys.NUMBERS} & set(names),
          "none on a number another server holds")
    for name, env in started:
        check(answers(env), "%s answers its own cookie" % name)
    if len(started) >= 2:
        (a, env_a), (b, env_b) = started[:2]
        check(not answers(dict(env_a, XAUTHORITY=env_b["XAUTHORITY"])),
              "%s refuses the cookie of %s" % (a, b))
    for proc in procs:
        proc.stdin.close()
        check(proc.wait(timeout=30) == 0, "the session ends with its command")
    for name, _ in started:
        check(server_gone(int(name[1:])), "%s is gone with its session" % name)

    # 2. The session as a command: the display and cookie handed on, the status passed back,
    # with a window manager that is gone with it.
    script = ('xdpyinfo >/dev/null || exit 9; '
              'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || exit 8; '
              'echo "$DISPLAY $XAUTHORITY"; exit 7')
    r = subprocess.run(session + ["--wm", "fluxbox", "--", "sh", "-c", script],
                       capture_output=True, text=True, timeout=120)
    check(r.returncode == 7, "the command's status comes back (%s, %r)" % (r.returncode,
                                                                          r.stderr))
    m = re.search(r"^(:\d+) (\S+)$", r.stdout, re.M)
    if check(m is not None, "the command saw DISPLAY and XAUTHORITY (%r)" % r.stdout):
        number = int(m.group(1)[1:])
        check(number not in x_decoys.NUMBERS, "the session's display is its own")
        check(not x_decoys.held(number), "its server is gone with it")
        check(not os.path.exists(m.group(2)), "its cookie file is removed")
        wm = subprocess.run(["pgrep", "-f", "^fluxbox$"], capture_output=True, text=True)
        mine = [p for p in wm.stdout.split()
                if open("/proc/%s/environ" % p, "rb").read().find(
                    ("DISPLAY=%s\0" % m.group(1)).encode()) >= 0] if wm.stdout else []
        check(not mine, "its window manager is gone with it")

    # 3. The session itself ended from outside while the command runs.
    for how in (signal.SIGTERM, signal.SIGKILL):
        proc = subprocess.Popen(session + ["--", "sleep", "300"], stdout=subprocess.PIPE,
                                text=True)
        line = proc.stdout.readline()
        m = re.search(r"on display :(\d+)$", line.strip())
        if not check(m is not None, "the session tells its display (%r)" % line):
            proc.kill()
            proc.wait()
            continue
        number = int(m.group(1))
        sleeper = subprocess.run(["pgrep", "-P", str(proc.pid), "-x", "sleep"],
                                 capture_output=True, text=True).stdout.split()
        proc.send_signal(how)
        rc = proc.wait(timeout=30)
        name = signal.Signals(how).name
        if how == signal.SIGTERM:
            check(rc == 128 + how, "%s: the session ends with status %d (%s)"
                  % (name, 128 + how, rc))
            check(sleeper and wait_for(lambda: not os.path.exists("/proc/" + sleeper[0]),
                                       timeout=15) is not None,
                  "%s: the command is ended too" % name)
        check(server_gone(number), "%s: the server of :%d is gone" % (name, number))
        if sleeper and os.path.exists("/proc/" + sleeper[0]):
            os.kill(int(sleeper[0]), signal.SIGKILL)
finally:
    shutil.rmtree(scratch, ignore_errors=True)

sys.exit(1 if failures else 0)
