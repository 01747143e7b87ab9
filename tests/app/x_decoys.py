#!/usr/bin/env python3
"""X servers that hold the display numbers a window test might wrongly count on (:0, :1,
:99, :200, :300) while the window tests run, each with a cookie nobody else has: a test
that took a fixed number, or searched for a free one and raced, would meet one of them and
be refused. The window tests' own servers must be none of them.

  start STATE  starts a holder process that starts a server on each number nothing holds
               yet, and returns once they all answer; STATE records the holder and which
               numbers it holds. A number that something else holds already stays as it is.
  stop STATE   ends the holder of STATE, and with it its servers.

The holder ends its servers when it is stopped, and on its own after three hours (longer
than any test run), so a run that is interrupted before `stop` leaves nothing behind for
long.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import time

import xvfb_support

NUMBERS = (0, 1, 99, 200, 300)
LIFETIME = 3 * 3600


def held(number):
    """Whether some X server has the number: its lock file names a live process, or its
    socket (a file, or an abstract one) takes connections."""
    try:
        with open("/tmp/.X%d-lock" % number, encoding="ascii") as f:
            pid = int(f.read().strip())
        os.kill(pid, 0)
        return True
    except (OSError, ValueError):
        pass
    path = "/tmp/.X11-unix/X%d" % number
    for address in (path, "\0" + path):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(address)
                return True
            except OSError:
                pass
    return False


def end(proc):
    """Ends a server so that it removes its lock file and socket."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def serve(scratch, numbers_file):
    """The holder: starts the servers, writes the numbers it holds, then waits to be
    stopped."""
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    auth = os.path.join(scratch, "Xauthority")
    r = xvfb_support.run("xauth", "-q", "-f", auth, "add", ":0", "MIT-MAGIC-COOKIE-1",
                         os.urandom(16).hex())
    if r.returncode != 0:
        print("x_decoys: xauth: %s" % r.stderr.strip(), file=sys.stderr)
        return 1
    servers, mine = [], []
    for number in NUMBERS:
        if held(number):
            continue
        ready_r, ready_w = os.pipe()
        proc = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-displayfd", str(ready_w), "-auth", auth,
             "-nolisten", "tcp", "-screen", "0", "320x240x24"],
            pass_fds=(ready_w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=xvfb_support._die_with_parent)
        os.close(ready_w)
        # The number comes back once the server takes connections; nothing comes when
        # another server took the number meanwhile, and that one holds it then.
        with os.fdopen(ready_r, "rb") as ready:
            told = ready.readline().strip()
        if told == str(number).encode():
            servers.append(proc)
            mine.append(number)
        else:
            proc.wait()
    with open(numbers_file + ".part", "w", encoding="ascii") as f:
        json.dump(mine, f)
    os.rename(numbers_file + ".part", numbers_file)
    deadline = time.time() + LIFETIME
    while not stopping and time.time() < deadline and all(p.poll() is None for p in servers):
        time.sleep(0.5)
    for proc in servers:
        end(proc)
    return 0


def holder_pid(state):
    """The holder's process id from STATE, if that process is still the holder."""
    try:
        with open(state, encoding="ascii") as f:
            pid = json.load(f)["pid"]
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if b"x_decoys.py" in f.read():
                return pid
    except (OSError, ValueError, KeyError):
        pass
    return None


def stop(state):
    pid = holder_pid(state)
    if pid is not None:
        os.kill(pid, signal.SIGTERM)
        deadline = time.time() + 20
        while time.time() < deadline and holder_pid(state) == pid:
            time.sleep(0.1)
        if holder_pid(state) == pid:
            os.kill(pid, signal.SIGKILL)
    if os.path.exists(state):
        os.remove(state)


def start(state):
    stop(state)  # a holder left from an interrupted run
    scratch = state + ".d"
    os.makedirs(scratch, exist_ok=True)
    numbers_file = os.path.join(scratch, "numbers")
    if os.path.exists(numbers_file):
        os.remove(numbers_file)
    # A session of its own, so that it outlives this process; its output goes nowhere, or a
    # test runner that reads this process's output would wait for the holder too.
    holder = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", scratch],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    with open(state, "w", encoding="ascii") as f:
        json.dump({"pid": holder.pid}, f)
    deadline = time.time() + 60
    while not os.path.exists(numbers_file):
        if holder.poll() is not None or time.time() > deadline:
            print("x_decoys: the holder did not start its servers", file=sys.stderr)
            stop(state)
            return 1
        time.sleep(0.1)
    with open(numbers_file, encoding="ascii") as f:
        mine = json.load(f)
    # Every number is taken now, by this holder or by another server; each of ours refuses
    # a client without its cookie.
    missing = [n for n in NUMBERS if not held(n)]
    for number in mine:
        r = subprocess.run(["xdpyinfo", "-display", ":%d" % number],
                           env=dict(os.environ, XAUTHORITY=os.devnull),
                           capture_output=True, timeout=30)
        if r.returncode == 0:
            print("x_decoys: :%d lets a stranger in" % number, file=sys.stderr)
            stop(state)
            return 1
    if missing:
        print("x_decoys: nothing holds %s" % ", ".join(":%d" % n for n in missing),
              file=sys.stderr)
        stop(state)
        return 1
    others = [n for n in NUMBERS if n not in mine]
    print("x_decoys: holding %s%s" % (", ".join(":%d" % n for n in mine) or "none",
                                      "; held by others already: " +
                                      ", ".join(":%d" % n for n in others) if others else ""))
    return 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "serve"):
        print(__doc__, file=sys.stderr)
        return 2
    action, path = sys.argv[1], os.path.abspath(sys.argv[2])
    if action == "serve":
        return serve(path, os.path.join(path, "numbers"))
    if action == "start":
        return start(path)
    stop(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
