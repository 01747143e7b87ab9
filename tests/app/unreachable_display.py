#!/usr/bin/env python3
"""kestrin started where its window cannot be shown: a display name that is no display, an
X server that refuses, hangs up, talks nonsense or takes the connection and never answers,
a platform that is not there, no display at all. Each time the program must print one line
that names what it could not reach and end with status 1: no abort, no hang, none of Qt's
own messages. Run by xvfb_session.py, so that a real X server is there too: a screen it does
not have is refused the same way, and its real display still opens the window.

usage: unreachable_display.py KESTRIN
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

from xvfb_support import check, failures, find_window, wait_for

kestrin = sys.argv[1]
real_display = os.environ.get("DISPLAY", "")


def tcp_listener():
    """A listening socket on the port of some X display number on 127.0.0.1."""
    for n in range(60, 400):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(("127.0.0.1", 6000 + n))
            s.listen(8)
            return s, "127.0.0.1:%d" % n
        except OSError:
            s.close()
    raise RuntimeError("no free port for a display")


def free_display():
    """A display number on 127.0.0.1 that nothing listens on."""
    s, name = tcp_listener()
    s.close()
    return name


class Server(threading.Thread):
    """Takes each connection and answers it with `reply` (then hangs up), or hangs up at
    once when reply is None."""

    def __init__(self, reply):
        super().__init__(daemon=True)
        self.sock, self.display = tcp_listener()
        self.reply = reply

    def run(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            try:
                conn.recv(64)
                if self.reply is not None:
                    conn.sendall(self.reply)
            except OSError:
                pass
            conn.close()


config = tempfile.mkdtemp(prefix="kestrin-display-")
base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_CONFIG_HOME": config,
        "LC_ALL": "C.UTF-8", "HOME": config}
for name in ("LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "XAUTHORITY"):
    if name in os.environ:
        base[name] = os.environ[name]

silent, silent_display = tcp_listener()  # takes connections into its queue, never answers
hangs_up = Server(None)
nonsense = Server(b"HTTP/1.0 400 Bad Request\r\n\r\n" + b"\0" * 64)
for server in (hangs_up, nonsense):
    server.start()
refused_display = free_display()
no_cookie = os.path.join(config, "no-cookie")
open(no_cookie, "w").close()

# (what, environment, arguments, the name the line must hold, a text it must hold)
cases = [
    ("a name that is no display", {"DISPLAY": ":99-that-does-not-exist"}, [],
     ":99-that-does-not-exist", "not a display name"),
    ("the same named by -display", {"QT_QPA_PLATFORM": "xcb"},
     ["-display", ":99-that-does-not-exist"], ":99-that-does-not-exist", "not a display name"),
    ("nothing listens there", {"DISPLAY": refused_display}, [], refused_display,
     "no X server there accepts the connection"),
    ("a server that hangs up", {"DISPLAY": hangs_up.display}, [], hangs_up.display, None),
    ("a server that talks nonsense", {"DISPLAY": nonsense.display}, [], nonsense.display, None),
    ("a server that takes the connection and never answers", {"DISPLAY": silent_display}, [],
     silent_display, "did not answer"),
    ("X asked for, DISPLAY not set", {"QT_QPA_PLATFORM": "xcb"}, [], None, "DISPLAY is not set"),
    ("no display of any kind", {}, [], None, "neither DISPLAY nor WAYLAND_DISPLAY is set"),
    ("a platform that is not there", {"QT_QPA_PLATFORM": "no-such-platform"}, [],
     "no-such-platform", "did not start"),
    ("a platform that is not there, by -platform", {"DISPLAY": real_display},
     ["-platform", "no-such-platform"], "no-such-platform", "did not start"),
]
if real_display:
    screen = real_display.split(".")[0] + ".7"
    cases.append(("a screen the X server does not have", {"DISPLAY": screen}, [], screen,
                  "no such screen"))
    if "XAUTHORITY" in base:
        # The server's reason for refusing is passed on, on the same line.
        cases.append(("an X server that refuses the authorization",
                      {"DISPLAY": real_display, "XAUTHORITY": no_cookie}, [], real_display,
                      "refuses the connection (Authorization required"))

try:
    for what, extra, args, name, text in cases:
        env = dict(base, **extra)
        try:
            r = subprocess.run([kestrin, *args], env=env, capture_output=True, text=True,
                               timeout=120)
        except subprocess.TimeoutExpired:
            check(False, what + ": the program ends")
            continue
        lines = r.stderr.splitlines()
        check(r.returncode == 1, what + ": status 1 (got %s)" % r.returncode)
        check(len(lines) == 1 and lines[0].startswith("kestrin: "),
              what + ": one line of its own (%r)" % r.stderr)
        if name is not None:
            check(name in r.stderr, what + ": the line names %s" % name)
        if text is not None:
            check(text in r.stderr, what + ": the line says '%s'" % text)
        check("Reinstalling" not in r.stderr and r.stdout == "", what + ": nothing from Qt")

    # The connection that was never answered was held by a helper process; it is gone with
    # the program, so the queued connection has been closed from its side.
    silent.settimeout(30)
    conn, _ = silent.accept()
    conn.settimeout(30)
    data = b""
    try:
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                break
            data += chunk
        check(True, "the never-answered connection was closed by the program's side")
    except socket.timeout:
        check(False, "the never-answered connection was closed by the program's side")
    conn.close()

    # A display that answers still opens the window.
    if real_display:
        env = dict(base, DISPLAY=real_display)
        proc = subprocess.Popen([kestrin], env=env, stderr=subprocess.PIPE, text=True)
        # Until the window is there or the program has ended.
        found = wait_for(lambda: (find_window(proc.pid, "無題 - Kestrin")
                                  or proc.poll() is not None), timeout=30)
        shown = found not in (None, True)
        why = ""
        if not shown and proc.poll() is not None:
            why = f" (it ended with status {proc.returncode}: {proc.stderr.read()!r})"
        check(shown, "the real display " + real_display + " shows the window" + why)
        proc.terminate()
        proc.wait(timeout=30)
finally:
    silent.close()
    hangs_up.sock.close()
    nonsense.sock.close()
    shutil.rmtree(config, ignore_errors=True)

sys.exit(1 if failures else 0)
