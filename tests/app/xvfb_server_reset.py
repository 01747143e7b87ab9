#!/usr/bin/env python3
"""kestrin started again and again on an X server that resets whenever its last client
leaves, with nothing else connected. The program asks the server in a child process before
Qt connects; were that first connection closed before Qt's was open, the server would reset
in between and turn Qt away now and then ("the window system did not start"). Every start
must open the main window.

usage: xvfb_server_reset.py KESTRIN
"""
import os
import subprocess
import sys
import tempfile
import time

from xvfb_support import DisplayError, check, failures, find_window, start_display, wait_for

STARTS = 25
CAPTION = "無題 - Kestrin"

kestrin = sys.argv[1]


def children(pid):
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as f:
            found += f.read().split()
    return found


with tempfile.TemporaryDirectory() as scratch:
    try:
        display = start_display(os.path.join(scratch, "x"), screen="640x480x24", reset=True)
    except DisplayError as e:
        print("xvfb_server_reset: %s" % e, file=sys.stderr)
        sys.exit(1)
    env = dict(display.env, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               QT_QPA_PLATFORM="xcb")
    os.environ.update(DISPLAY=env["DISPLAY"], XAUTHORITY=env["XAUTHORITY"])
    try:
        for start in range(STARTS):
            for attempt in range(5):
                proc = subprocess.Popen([kestrin], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                # Nothing else talks to the server until the window is there or the program
                # has ended: polling for the window only starts once Qt must be connected.
                time.sleep(0.05)
                wid = wait_for(
                    lambda: proc.poll() is not None or find_window(proc.pid, CAPTION),
                    timeout=20)
                ended = proc.poll() is not None
                if not ended:
                    break
                # A server in the middle of its reset turns away the program's own first
                # look, which then says so and ends: the server's doing, tried again. What
                # must never happen is Qt turned away once that look got in.
                out, err = proc.communicate(timeout=10)
                if "no X server there accepts the connection" not in err:
                    break
                time.sleep(0.5)
            if not ended:
                # The child that asked the server has been let go once Qt was connected.
                check(children(proc.pid) == [],
                      "start %d: no process of the program's is left beside the window"
                      % (start + 1))
                proc.terminate()
            if not ended:
                out, err = proc.communicate(timeout=10)
            check(not ended and wid not in (None, True),
                  "start %d opened the main window%s"
                  % (start + 1, " (status %s: %s)" % (proc.returncode, err.strip()) if ended
                     else ""))
            # Let the server reset before the next start, as it does with no client left.
            time.sleep(0.05)
    finally:
        display.stop()
sys.exit(1 if failures else 0)
