"""The one set of helpers for the scripts that run kestrin under a real X server (started by
xvfb_session.py, or by start_display here): an Xvfb of its own on a display number the
server picks, the checks and their record, finding the program's windows and driving them
from the keyboard as a person would (xdotool), with or without a window manager, reading
what the window manager made of them (xwininfo, xprop), and screenshots."""
import ctypes
import os
import re
import secrets
import select
import signal
import subprocess
import time

failures = []
# Whether start_window_manager has started one: the keyboard then goes to a window through
# the window manager, as a person's click would; without one it is given to it directly.
_managed = False


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)
    return cond


def run(*args, timeout=10):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout)


def xdotool(*args, timeout=10):
    return run("xdotool", *args, timeout=timeout)


def _die_with_parent():
    """In a child before it runs its program: it is sent SIGTERM when the thread that
    started it ends, however that ends, so no server or window manager outlives its test.
    (The thread, not the process: start them from a thread that outlives them.)"""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Display:
    """An X server of its own (Xvfb): its display name, the environment that reaches it
    (DISPLAY and XAUTHORITY), the server process; stop() ends it."""

    def __init__(self, name, env, proc, auth):
        self.name, self.env, self.proc, self._auth = name, env, proc, auth

    def stop(self):
        """Ends the server (whatever still talks to it loses its connection) and removes
        its authorization file."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if os.path.exists(self._auth):
            os.remove(self._auth)


class DisplayError(RuntimeError):
    """The X server could not be started; the text says why."""


def start_display(scratch, screen="1280x1024x24", timeout=30.0, reset=False):
    """Starts Xvfb on a display number the server picks for itself (-displayfd), so that it
    never depends on a number being free and never races another server for one, with a
    cookie of its own in SCRATCH/Xauthority, as xvfb-run does; returns the Display once the
    server answers with that cookie. Raises DisplayError with the reason otherwise. The
    server ends when the calling thread ends, if stop() did not end it before. With
    reset=True the server resets whenever its last client leaves, as a desktop's own server
    may: what a program does while it has no connection open is then put to the test."""
    os.makedirs(scratch, exist_ok=True)
    auth = os.path.join(scratch, "Xauthority")
    cookie = secrets.token_hex(16)
    open(auth, "w").close()

    def add_cookie(display):
        r = run("xauth", "-q", "-f", auth, "add", display, "MIT-MAGIC-COOKIE-1", cookie)
        if r.returncode != 0:
            raise DisplayError("xauth add %s: %s" % (display, r.stderr.strip()))

    # The server takes every cookie of its file, whatever display an entry names; the number
    # is known only once it runs, when the clients' entry is added. Without -noreset the
    # server resets whenever its last client leaves, and a program that connects during the
    # reset (kestrin connects twice: its own check, then Qt) is sometimes turned away.
    add_cookie(":0")
    log = os.path.join(scratch, "Xvfb.log")
    ready_r, ready_w = os.pipe()
    try:
        with open(log, "w") as log_file:
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(ready_w), "-auth", auth, "-nolisten", "tcp"]
                + ([] if reset else ["-noreset"]) + ["-screen", "0", screen],
                pass_fds=(ready_w,), stdin=subprocess.DEVNULL, stdout=log_file,
                stderr=log_file, preexec_fn=_die_with_parent)
    finally:
        os.close(ready_w)
    # The server writes its display number once it takes connections.
    told = b""
    deadline = time.time() + timeout
    with os.fdopen(ready_r, "rb", buffering=0) as ready:
        while not told.endswith(b"\n"):
            left = deadline - time.time()
            if left <= 0 or not select.select([ready], [], [], left)[0]:
                break
            chunk = ready.read(64)
            if not chunk:
                break
            told += chunk
    number = told.strip().decode("ascii", "replace")
    if not number.isdigit():
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        with open(log, encoding="utf-8", errors="replace") as f:
            why = f.read().strip()
        raise DisplayError("Xvfb did not tell its display (status %s): %s"
                           % (proc.returncode, why or "no message"))
    name = ":" + number
    display = Display(name, dict(os.environ, DISPLAY=name, XAUTHORITY=auth), proc, auth)
    try:
        add_cookie(name)

        def answers():
            r = subprocess.run(["xdpyinfo"], env=display.env, capture_output=True,
                               timeout=10)
            return r.returncode == 0 or proc.poll() is not None

        if wait_for(answers, timeout=timeout) is None or proc.poll() is not None:
            raise DisplayError("Xvfb on %s does not answer with its cookie" % name)
    except BaseException:
        display.stop()
        raise
    return display


def wait_for(predicate, timeout=20.0):
    """The first true value of predicate(), or None when there was none in time."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def until(measure, ok, timeout=20.0):
    """What the window shows after a key, a click or a resize, once it shows it: measure()
    again and again until ok(value) holds for two measures in a row that agree (so that a
    menu closing or a half-done repaint is not taken for the result), or the time is up; the
    last value. The window draws when it gets to it, later on a busy machine, so a fixed
    wait would be too short there and wasted on an idle one."""
    deadline = time.time() + timeout
    last = None
    have = False
    while True:
        value = measure()
        if ok(value) and have and _same(value, last):
            return value
        if time.time() >= deadline:
            return value
        last, have = value, True
        time.sleep(0.15)


def _same(a, b):
    import numpy  # Debian's interpreter has it; the scripts that need no pixels need none
    if isinstance(a, numpy.ndarray) or isinstance(b, numpy.ndarray):
        return isinstance(a, numpy.ndarray) and isinstance(b, numpy.ndarray) and \
            a.shape == b.shape and bool((a == b).all())
    if isinstance(a, tuple) and isinstance(b, tuple):
        return len(a) == len(b) and all(_same(x, y) for x, y in zip(a, b))
    return a == b


def read_ppm(data):
    """The pixels of a binary PPM (P6, maxval 255) as an array of height x width x 3 bytes."""
    import numpy
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return numpy.frombuffer(data, numpy.uint8, 3 * w * h, pos + 1).reshape(h, w, 3)


def grab(wid, path):
    """Keeps a screenshot of the window as the PNG file `path`; its pixels (read_ppm)."""
    subprocess.run(["import", "-window", wid, path], check=True, timeout=30)
    r = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True, timeout=30)
    return read_ppm(r.stdout)


def start_window_manager(home, program="fluxbox", env=None):
    """Starts the window manager (fluxbox, or openbox; its settings under `home`) on the
    display of `env` (this process's environment by default) and waits until it manages
    the screen."""
    global _managed
    if program == "fluxbox":
        # No tool bar, no background picture (and so no complaint about a missing one).
        settings = os.path.join(home, ".fluxbox")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "init"), "w") as f:
            f.write("session.screen0.toolbar.visible: false\n"
                    "session.styleOverlay: %s\n" % os.path.join(settings, "overlay"))
        with open(os.path.join(settings, "overlay"), "w") as f:
            f.write("background: none\n")
    env = dict(env if env is not None else os.environ, HOME=home)
    log = os.path.join(home, program + ".log")
    with open(log, "w") as log_file:
        proc = subprocess.Popen([program], env=env, preexec_fn=_die_with_parent,
                                stdin=subprocess.DEVNULL, stdout=log_file, stderr=log_file)

    def running():
        if proc.poll() is not None:
            return True  # it ended: waiting longer will not make it manage the screen
        r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                           capture_output=True, text=True, timeout=10)
        return "window id" in r.stdout

    managing = wait_for(running) is not None and proc.poll() is None
    why = ""
    if not managing:
        with open(log, encoding="utf-8", errors="replace") as f:
            why = " (%s: %s)" % ("status %s" % proc.returncode if proc.poll() is not None
                                 else "not managing the screen", f.read().strip()[-500:])
    check(managing, "the window manager %s runs%s" % (program, why))
    time.sleep(0.5)
    _managed = True
    return proc


def focus(wid):
    """Gives the window the keyboard."""
    xdotool("windowactivate" if _managed else "windowfocus", "--sync", wid)


def window_name(wid):
    return xdotool("getwindowname", wid).stdout.rstrip("\n")


def windows(pid):
    """The visible windows of the process that have a name."""
    ids = xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", ".").stdout
    return [w for w in ids.split() if window_name(w)]


def find_window(pid, name):
    """The id of the visible window of the process with exactly this name, or None."""
    for w in windows(pid):
        if window_name(w) == name:
            return w
    return None


def wait_window(pid, name, timeout=20.0):
    """The id of the visible window of the process with exactly this name once there is
    one, or None."""
    return wait_for(lambda: find_window(pid, name), timeout)


def has_keyboard(wid):
    """Whether the window has the keyboard: the window manager's active window, or without
    one the X server's input focus."""
    if _managed:
        return xdotool("getactivewindow").stdout.strip() == wid
    return xdotool("getwindowfocus").stdout.strip() == wid


def wait_other(pid, known, timeout=20.0):
    """A visible window of the process that is none of `known`, or None; once there is one,
    up to a few seconds more until it has the keyboard, as it gets it when it opens (so the
    keys that follow go to it however busy the machine is)."""
    def find():
        others = [w for w in windows(pid) if w not in known]
        return others[0] if others else None
    found = wait_for(find, timeout)
    if found is not None:
        wait_for(lambda: has_keyboard(found), timeout=5.0)
    return found


def wait_gone(pid, wid, timeout=20.0):
    """Waits until the window is no longer one of the process's visible windows; whether it
    went in time."""
    return wait_for(lambda: wid not in windows(pid), timeout) is not None


def wait_only(pid, main, timeout=20.0):
    """Waits until the main window is the process's only one and gives it the keyboard
    again, as the window manager of a desktop would; whether it was in time."""
    gone = wait_for(lambda: windows(pid) == [main], timeout)
    focus(main)
    time.sleep(0.3)
    return gone is not None


def key(*keys):
    for k in keys:
        xdotool("key", "--clearmodifiers", k)
        time.sleep(0.3)


def type_text(text):
    xdotool("type", "--delay", "20", text, timeout=60)
    time.sleep(0.3)


def type_path(path):
    """In the file dialog that has the keyboard: the full path typed over the name, then
    Enter."""
    key("ctrl+a")
    type_text(path)
    key("Return")


def exit_from_menu(proc):
    """Alt+P, X, the exit command of the Print menu, in the window that has the keyboard;
    checks that the program then ends with status 0."""
    key("alt+p", "x")
    try:
        rc = proc.wait(timeout=15)
        check(rc == 0, "Alt+P, X ends the program with status 0 (got %s)" % rc)
    except subprocess.TimeoutExpired:
        check(False, "Alt+P, X ends the program")


def stop(*procs):
    """Kills each of the processes that still runs."""
    for proc in procs:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def frame_rect(wid):
    """The window's rectangle on the screen with the window manager's frame around it, from
    the client's place and _NET_FRAME_EXTENTS: (x, y, width, height), and the extents
    (left, right, top, bottom)."""
    info = run("xwininfo", "-id", wid).stdout
    def field(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))
    x, y = field("Absolute upper-left X"), field("Absolute upper-left Y")
    w, h = field("Width"), field("Height")
    extents = run("xprop", "-id", wid, "_NET_FRAME_EXTENTS").stdout
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", extents)
    left, right, top, bottom = (int(v) for v in m.groups()) if m else (0, 0, 0, 0)
    return (x - left, y - top, w + left + right, h + top + bottom), (left, right, top, bottom)


def allowed_actions(wid):
    """The actions the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS)."""
    out = run("xprop", "-id", wid, "_NET_WM_ALLOWED_ACTIONS").stdout
    return set(re.findall(r"_NET_WM_ACTION_[A-Z_]+", out))


def screenshot(outdir, name, window="root"):
    """Keeps a screenshot of the window (the whole screen by default) as OUTDIR/name, a PNG
    file; whether one was written."""
    path = os.path.join(outdir, name)
    r = subprocess.run(["import", "-window", window, path], check=False, timeout=30)
    if r.returncode != 0 or not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        return f.read(8) == b"\x89PNG\r\n\x1a\n"
