"""kestrin-cli filter over several inputs into a folder (-d DIR, -j N) as a process.

Usage:
  check_cli_batch.py KESTRIN_CLI COEFF_FOLDER WAV_FOLDER bytes      outputs as one at a time
  check_cli_batch.py KESTRIN_CLI COEFF_FOLDER WAV_FOLDER failures   bad files among good ones
  check_cli_batch.py KESTRIN_CLI COEFF_FOLDER WAV_FOLDER refusals   nothing written at all
  check_cli_batch.py KESTRIN_CLI COEFF_FOLDER WAV_FOLDER progress   the line on a terminal
  check_cli_batch.py KESTRIN_CLI COEFF_FOLDER WAV_FOLDER many       -j 1024 over 300 files
  check_cli_batch.py KESTRIN_CLI COEFF_FOLDER WAV_FOLDER case       folders that ignore case
  check_cli_batch.py KESTRIN_CLI COEFF_FOLDER WAV_FOLDER signals    signals in the middle

The modes case and signals mount real file systems (a FAT or exFAT image on a loop device, a
bindfs FUSE folder, which has no unnamed temporaries, over a tmpfs); they exit 77 (skipped)
when nothing can be mounted here.

The reference for every output is the single form `filter COEFF IN OUT` (itself checked
against the Python oracle by check_cli_wave.py): a batch must write the same bytes for each
file, refuse the same files with the same message, and leave nothing else behind.
"""

import errno
import os
import pty
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wave_oracle  # noqa: E402

SKIPPED = 77

SENTINEL = b"the file that stood here before\n"
ERROR_LINE = re.compile(r"^kestrin-cli: (.+?): (.+)$")


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, check=False, **kw)


class Singles(dict):
    """The single runs' results by name, and the folder they were written to."""
    folder = ""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Check:
    def __init__(self, cli, coeff_folder, wav_folder, tmp):
        self.cli = cli
        self.tmp = tmp
        self.errors = []
        self.coeffs = [os.path.join(coeff_folder, n) for n in
                       ("elliptic-highpass-8.txt", "butterworth-lowpass.txt", "one-pole.txt")]
        self.waves = sorted(os.path.join(d, n) for d, _, names in os.walk(wav_folder)
                            for n in names if n.lower().endswith(".wav"))
        self.counter = 0

    def fail(self, what):
        self.errors.append(what)

    def folder(self, name):
        self.counter += 1
        path = os.path.join(self.tmp, f"{name}-{self.counter}")
        os.mkdir(path)
        return path

    def singles(self, coeff, inputs):
        """name -> (status, output bytes or None, stderr) of the single form for each input."""
        out_dir = self.folder("single")
        ref = Singles()
        ref.folder = out_dir
        for path in inputs:
            name = os.path.basename(path)
            out = os.path.join(out_dir, name)
            p = run(self.cli, "filter", coeff, path, out)
            ref[name] = (p.returncode, read(out) if os.path.exists(out) else None,
                         p.stderr.decode("utf-8", "replace"))
        return ref

    def compare(self, what, ref, out_dir, proc):
        """The batch's folder and messages against the single runs."""
        err = proc.stderr.decode("utf-8", "replace")
        lines = err.splitlines()
        # The refusals name the input, the clip warnings of written files the output.
        expected_lines = sorted(line.replace(ref.folder, out_dir)
                                for _, _, e in ref.values() for line in e.splitlines())
        if sorted(lines) != expected_lines:
            extra = sorted(set(lines) - set(expected_lines))[:5]
            missing = sorted(set(expected_lines) - set(lines))[:5]
            self.fail(f"{what}: {len(lines)} message lines for {len(expected_lines)} refused "
                      f"files; not from the single runs: {extra}; missing: {missing}")
        want_status = 1 if any(s != 0 for s, _, _ in ref.values()) else 0
        if proc.returncode != want_status or proc.stdout:
            self.fail(f"{what}: status {proc.returncode} (want {want_status}), "
                      f"out {proc.stdout[:200]!r}")
        written = sorted(os.listdir(out_dir))
        expected_files = sorted(n for n, (s, _, _) in ref.items() if s == 0)
        if written != expected_files:
            extra = sorted(set(written) - set(expected_files))
            missing = sorted(set(expected_files) - set(written))
            self.fail(f"{what}: files in the folder differ: extra {extra}, missing {missing}")
        for name in expected_files:
            path = os.path.join(out_dir, name)
            if os.path.exists(path) and read(path) != ref[name][1]:
                self.fail(f"{what}: {name} differs from the single form's output")


def check_bytes(c):
    """Every fixture file in one batch, at several worker counts and with the default, gives
    the single form's bytes and messages."""
    if len(c.waves) < 20:
        c.fail(f"only {len(c.waves)} fixture waves found")
    names = [os.path.basename(w) for w in c.waves]
    if len(set(names)) != len(names):
        c.fail("fixture waves share file names; the batch would refuse them")
        return
    for coeff in c.coeffs[:2]:
        ref = c.singles(coeff, c.waves)
        if not any(s == 0 for s, _, _ in ref.values()) or all(s == 0 for s, _, _ in
                                                               ref.values()):
            c.fail("the fixtures should hold both files that filter and files that do not")
        for jobs in (["-j", "1"], ["-j", "4"], ["-j", "64"], []):
            out_dir = c.folder("batch")
            what = f"{os.path.basename(coeff)} {' '.join(jobs) or 'default -j'}"
            p = run(c.cli, "filter", coeff, *c.waves, "-d", out_dir, *jobs)
            c.compare(what, ref, out_dir, p)

    # Options may stand before the inputs; "--" ends them, so an input may start with "-".
    coeff = c.coeffs[0]
    good = [w for w in c.waves if run(c.cli, "info", w).returncode == 0][:3]
    dashed = os.path.join(c.tmp, "-j.wav")
    shutil.copy(good[0], dashed)
    ref = c.singles(coeff, good[1:] + [dashed])
    out_dir = c.folder("dashed")
    p = run(c.cli, "filter", "-j", "2", "-d", out_dir, coeff, *good[1:], "--", dashed)
    c.compare("options first, then --", ref, out_dir, p)

    # The coefficient file is read once: a pipe that can be read only once is enough.
    fifo = os.path.join(c.tmp, "coeff.fifo")
    os.mkfifo(fifo)
    text = read(coeff)

    def feed():
        with open(fifo, "wb") as f:
            f.write(text)

    feeder = threading.Thread(target=feed)
    feeder.start()
    out_dir = c.folder("fifo")
    try:
        p = run(c.cli, "filter", fifo, *good, "-d", out_dir, "-j", "2", timeout=120)
    except subprocess.TimeoutExpired:
        c.fail("a coefficient pipe: kestrin-cli waited for a second reading")
        with open(fifo, "wb"):
            pass
        feeder.join()
        return
    feeder.join()
    c.compare("coefficients from a pipe", c.singles(coeff, good), out_dir, p)


def check_failures(c):
    """Files that fail among good ones: each reported once, the others written, status 1."""
    coeff = c.coeffs[0]
    good = [w for w in c.waves if run(c.cli, "info", w).returncode == 0][:6]
    bad_dir = c.folder("bad")
    missing = os.path.join(bad_dir, "missing.wav")
    not_wave = os.path.join(bad_dir, "not-a-wave.wav")
    write(not_wave, b"RIFF\x10\x00\x00\x00WAVEnothing here")
    read_only_in = os.path.join(bad_dir, "read-only-place.wav")
    shutil.copy(good[0], read_only_in)
    folder_in = os.path.join(bad_dir, "folder-place.wav")
    shutil.copy(good[1], folder_in)

    for jobs in ("1", "4"):
        out_dir = c.folder("out")
        # The outputs of two good inputs cannot be written: a read-only file and a folder.
        ro = os.path.join(out_dir, "read-only-place.wav")
        write(ro, SENTINEL)
        os.chmod(ro, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        os.mkdir(os.path.join(out_dir, "folder-place.wav"))
        inputs = good[2:4] + [missing, not_wave, read_only_in, folder_in] + good[4:]
        p = run(c.cli, "filter", coeff, *inputs, "-d", out_dir, "-j", jobs)
        what = f"-j {jobs}"
        if p.returncode != 1 or p.stdout:
            c.fail(f"{what}: status {p.returncode}, out {p.stdout!r}")
        lines = p.stderr.decode("utf-8", "replace").splitlines()
        named = {}
        for line in lines:
            m = ERROR_LINE.match(line)
            if not m:
                c.fail(f"{what}: not a 'kestrin-cli: FILE: reason' line: {line!r}")
                continue
            named[m.group(1)] = m.group(2)
        want = {missing: "No such file", not_wave: "",
                ro: "read-only", os.path.join(out_dir, "folder-place.wav"): "Is a directory"}
        if len(lines) != len(want) or set(named) != set(want):
            c.fail(f"{what}: expected one line for each of {sorted(want)}, got {lines}")
        for path, fragment in want.items():
            if path in named and fragment not in named[path]:
                c.fail(f"{what}: {path}: reason {named[path]!r} lacks {fragment!r}")
        if read(ro) != SENTINEL:
            c.fail(f"{what}: the read-only output was changed")
        ref = c.singles(coeff, good[2:4] + good[4:])
        for name, (status, data, _) in ref.items():
            path = os.path.join(out_dir, name)
            if status != 0 or not os.path.exists(path) or read(path) != data:
                c.fail(f"{what}: the good file {name} was not written as one at a time")
        leftovers = sorted(n for n in os.listdir(out_dir) if n.startswith("."))
        expected = sorted([os.path.basename(x) for x in good[2:]] + ["read-only-place.wav",
                                                                    "folder-place.wav"])
        if leftovers or sorted(os.listdir(out_dir)) != expected:
            c.fail(f"{what}: the folder holds {sorted(os.listdir(out_dir))}")


def check_refusals(c):
    """What is refused before any file is read or written."""
    coeff = c.coeffs[0]
    good = [w for w in c.waves if run(c.cli, "info", w).returncode == 0][:3]
    twin_dir = c.folder("twin")
    twin = os.path.join(twin_dir, os.path.basename(good[1]))
    shutil.copy(good[0], twin)

    def untouched(out_dir, what):
        names = sorted(os.listdir(out_dir))
        if names != ["kept.wav"] or read(os.path.join(out_dir, "kept.wav")) != SENTINEL:
            c.fail(f"{what}: the folder changed: {names}")

    # Usage errors: status 2, the message and the usage, nothing written.
    cases = [
        ("two inputs of one name", [coeff, good[0], good[1], twin], [good[1], twin]),
        ("one input twice", [coeff, good[0], good[0]], [good[0]]),
        ("an input without a file name", [coeff, good[0], twin_dir + "/"], [twin_dir + "/"]),
        ("standard input", [coeff, good[0], "-"], ["-"]),
    ]
    for what, args, names in cases:
        out_dir = c.folder("refused")
        write(os.path.join(out_dir, "kept.wav"), SENTINEL)
        p = run(c.cli, "filter", *args, "-d", out_dir)
        err = p.stderr.decode("utf-8", "replace")
        first = err.splitlines()[0] if err else ""
        if p.returncode != 2 or p.stdout or "usage:" not in err or \
                not first.startswith("kestrin-cli: ") or not all(n in first for n in names):
            c.fail(f"{what}: status {p.returncode}, err {err!r}")
        untouched(out_dir, what)

    for what, args in (("no input", [coeff]), ("-j 0", [coeff, good[0], "-j", "0"]),
                       ("-j word", [coeff, good[0], "-j", "many"]),
                       ("-j too many", [coeff, good[0], "-j", "1025"]),
                       ("-j 1.5", [coeff, good[0], "-j", "1.5"]),
                       ("-j without a value", [coeff, good[0], "-j"]),
                       ("-d twice", [coeff, good[0], "-d", c.tmp]),
                       ("an unknown option", [coeff, good[0], "-k"])):
        out_dir = c.folder("usage")
        write(os.path.join(out_dir, "kept.wav"), SENTINEL)
        p = run(c.cli, "filter", *args, "-d", out_dir)
        err = p.stderr.decode("utf-8", "replace")
        if p.returncode != 2 or p.stdout or "usage:" not in err or \
                not err.startswith("kestrin-cli: "):
            c.fail(f"{what}: status {p.returncode}, err {err!r}")
        untouched(out_dir, what)
    p = run(c.cli, "filter", coeff, good[0], os.path.join(c.tmp, "x.wav"), "-j", "2")
    if p.returncode != 2 or b"usage:" not in p.stderr or os.path.exists(
            os.path.join(c.tmp, "x.wav")):
        c.fail(f"-j without -d: status {p.returncode}, err {p.stderr!r}")

    # File errors before anything: status 1, one line naming the file.
    no_folder = os.path.join(c.tmp, "no-such-folder")
    a_file = os.path.join(c.tmp, "a-file")
    write(a_file, SENTINEL)
    missing_coeff = os.path.join(c.tmp, "no-such-coeff.txt")
    for what, args, named in (("a missing folder", [coeff, good[0], "-d", no_folder], no_folder),
                              ("a file for the folder", [coeff, good[0], "-d", a_file], a_file)):
        p = run(c.cli, "filter", *args)
        err = p.stderr.decode("utf-8", "replace")
        if p.returncode != 1 or err.count("\n") != 1 or \
                not err.startswith(f"kestrin-cli: {named}: "):
            c.fail(f"{what}: status {p.returncode}, err {err!r}")
    if os.path.exists(no_folder) or read(a_file) != SENTINEL:
        c.fail("a bad folder was created or changed")
    out_dir = c.folder("coeff")
    write(os.path.join(out_dir, "kept.wav"), SENTINEL)
    p = run(c.cli, "filter", missing_coeff, *good, "-d", out_dir)
    err = p.stderr.decode("utf-8", "replace")
    if p.returncode != 1 or err.count("\n") != 1 or \
            not err.startswith(f"kestrin-cli: {missing_coeff}: "):
        c.fail(f"a missing coefficient file: status {p.returncode}, err {err!r}")
    untouched(out_dir, "a missing coefficient file")

    check_same_file(c, coeff, good)


def check_same_file(c, coeff, good):
    """An output that is an input, by name, through a link or as standard input or output:
    refused with status 2 and a line naming both, before anything is written."""
    own = c.folder("own")
    inputs = []
    for w in good:
        shutil.copy(w, own)
        inputs.append(os.path.join(own, os.path.basename(w)))
    before = {p: read(p) for p in inputs}
    elsewhere = c.folder("elsewhere")
    other = os.path.join(elsewhere, "other.wav")
    shutil.copy(good[0], other)
    before[other] = read(other)
    links = c.folder("links")
    os.symlink(inputs[0], os.path.join(links, "sym.wav"))
    os.link(inputs[1], os.path.join(links, "hard.wav"))
    # The output of other.wav would go through its name to an input of the same batch.
    os.symlink(inputs[2], os.path.join(links, "other.wav"))

    def refused(what, proc, names, folder):
        err = proc.stderr.decode("utf-8", "replace")
        first = err.splitlines()[0] if err else ""
        if proc.returncode != 2 or proc.stdout or not first.startswith("kestrin-cli: ") or \
                "same file" not in first or not all(n in first for n in names):
            c.fail(f"{what}: status {proc.returncode}, err {err[:300]!r}")
        for path, data in before.items():
            if read(path) != data:
                c.fail(f"{what}: {path} changed")
        left = sorted(n for n in os.listdir(folder) if n.startswith("."))
        if left:
            c.fail(f"{what}: left {left}")

    x = inputs[0]
    for what, out in (("the output is the input", x),
                      ("through a symbolic link", os.path.join(links, "sym.wav")),
                      ("through a hard link", os.path.join(links, "hard.wav"))):
        target = x if "hard" not in out else inputs[1]
        p = run(c.cli, "filter", coeff, target, out)
        refused(what, p, [target, out], own)
    with open(x, "rb") as stdin:
        p = run(c.cli, "filter", coeff, "-", x, stdin=stdin)
    refused("standard input is the output", p, ["standard input", x], own)
    with open(x, "ab") as stdout:
        p = subprocess.run([c.cli, "filter", coeff, x, "-"], stdout=stdout,
                           stderr=subprocess.PIPE, check=False)
    refused("standard output appends to the input", p, ["standard output", x], own)

    p = run(c.cli, "filter", coeff, *inputs, "-d", own, "-j", "3")
    refused("-d into the inputs' own folder", p, [inputs[0], own], own)
    p = run(c.cli, "filter", coeff, other, *inputs, "-d", links)
    refused("-d where a link leads to another input", p,
            [os.path.join(links, "other.wav"), inputs[2]], own)
    if sorted(os.listdir(links)) != ["hard.wav", "other.wav", "sym.wav"]:
        c.fail(f"the links' folder changed: {sorted(os.listdir(links))}")


# ----- the progress line -----

def format_bytes(n):
    """Decimal units, one decimal from a kilobyte on, half up; 1000.0 moves to the next unit."""
    if n < 1000:
        return f"{n} B"
    units = ["kB", "MB", "GB", "TB", "PB", "EB"]
    k = 0
    while k + 1 < len(units) and Fraction(n, 1000 ** (k + 1)) >= 1000:
        k += 1
    while True:
        value = Fraction(n, 1000 ** (k + 1))
        tenths = int(value * 10 + Fraction(1, 2))
        if tenths >= 10000 and k + 1 < len(units):
            k += 1
            continue
        return f"{tenths // 10}.{tenths % 10} {units[k]}"


def run_on_terminal(args):
    """Runs with standard error on a pseudo-terminal; returns (status, stdout, terminal text)."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([str(a) for a in args], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    chunks = []
    while True:
        try:
            data = os.read(master, 65536)
        except OSError as e:
            if e.errno != errno.EIO:  # the terminal's other side is closed: all is read
                raise
            break
        if not data:
            break
        chunks.append(data)
    out = proc.stdout.read()
    proc.wait()
    os.close(master)
    return proc.returncode, out, b"".join(chunks).decode("utf-8", "replace")


def parse_terminal(text):
    """(progress states, error lines) from what the terminal received."""
    text = text.replace("\r\n", "\n")  # the terminal's own line ending for a line feed
    if not text.endswith("\n"):
        return None, None
    states, errors = [], []
    for piece in re.split(r"[\r\n]", text):
        piece = piece.strip(" ")
        if not piece:
            continue
        if piece.startswith("kestrin-cli: "):
            errors.append(piece)
        else:
            states.append(piece)
    return states, errors


def check_progress(c):
    coeff = c.coeffs[0]
    inputs = c.waves
    total = sum(os.path.getsize(w) for w in inputs)
    ref = c.singles(coeff, inputs)
    failing = sum(1 for s, _, _ in ref.values() if s != 0)
    # Message lines: the failures' and the clip warnings of written files.
    messages = sum(len(e.splitlines()) for _, _, e in ref.values())

    for jobs in ("1", "5"):
        out_dir = c.folder("tty")
        status, out, text = run_on_terminal([c.cli, "filter", coeff, *inputs, "-d", out_dir,
                                             "-j", jobs])
        what = f"on a terminal, -j {jobs}"
        states, errors = parse_terminal(text)
        if states is None:
            c.fail(f"{what}: the terminal output does not end with a line feed: {text[-80:]!r}")
            continue
        if status != (1 if failing else 0) or out:
            c.fail(f"{what}: status {status}, out {out[:100]!r}")
        if len(errors) != messages:
            c.fail(f"{what}: {len(errors)} message lines for {messages} of the single runs")
        n = len(inputs)
        pattern = re.compile(rf"^(\d+)/{n} files, (\d+ B|\d+\.\d [kMGTPE]B)$")
        done = [int(m.group(1)) for m in map(pattern.match, states) if m]
        if len(done) != len(states) or done != list(range(n + 1)):
            c.fail(f"{what}: progress states {states[:5]}... are not 0/{n} .. {n}/{n} in order")
        elif states[-1] != f"{n}/{n} files, {format_bytes(total)}":
            c.fail(f"{what}: last state {states[-1]!r}, expected {format_bytes(total)}")
        if text.count("\n") != messages + 1:
            c.fail(f"{what}: {text.count(chr(10))} lines on the terminal for {messages} messages")
        c.compare(what, ref, out_dir, subprocess.CompletedProcess(
            [], 1 if failing else 0, b"", "\n".join(errors).encode() + (b"\n" if errors else b"")))

    # Not a terminal: no progress, only the failures.
    out_dir = c.folder("pipe")
    p = run(c.cli, "filter", coeff, *inputs, "-d", out_dir, "-j", "3")
    if "\r" in p.stderr.decode("utf-8", "replace") or " files, " in p.stderr.decode():
        c.fail(f"a pipe for standard error got a progress line: {p.stderr[:200]!r}")
    c.compare("standard error a pipe", ref, out_dir, p)
    good = [w for w in inputs if ref[os.path.basename(w)][0] == 0 and
            not ref[os.path.basename(w)][2]][:2]
    p = run(c.cli, "filter", coeff, *good, "-d", c.folder("quiet"))
    if p.returncode != 0 or p.stderr or p.stdout:
        c.fail(f"good files with standard error a pipe: {p.returncode} {p.stderr!r}")

    # The byte count at the unit edges: files that are not waves fail but count all the same.
    edges = c.folder("edges")
    for size in (0, 999, 1000, 1049, 1050, 999949, 999950, 1234567, 12345678):
        path = os.path.join(edges, f"junk-{size}.wav")
        write(path, b"\x01" * size)
        status, out, text = run_on_terminal([c.cli, "filter", coeff, path, "-d",
                                             c.folder("edge"), "-j", "1"])
        states, errors = parse_terminal(text)
        want = f"1/1 files, {format_bytes(size)}"
        if status != 1 or states != ["0/1 files, 0 B", want] or len(errors) != 1:
            c.fail(f"{size} bytes: status {status}, states {states}, want {want}")


# ----- real file systems -----

class Mounts:
    """File systems mounted for the test, unmounted (and their loop devices freed) at the end."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.points = []
        self.loops = []
        self.why = []

    def folder(self, name):
        path = os.path.join(self.tmp, name)
        os.makedirs(path, exist_ok=True)
        return path

    def _run(self, *args):
        return subprocess.run(list(args), capture_output=True, check=False)

    def tmpfs(self, name, size="64m"):
        point = self.folder(name)
        p = self._run("mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", point)
        if p.returncode != 0:
            self.why.append(f"tmpfs: {p.stderr.decode(errors='replace').strip()}")
            return None
        self.points.append(point)
        return point

    def bindfs(self, name):
        """A FUSE folder over a tmpfs; it takes no unnamed temporary (O_TMPFILE)."""
        under = self.tmpfs(name + "-under")
        if under is None or shutil.which("bindfs") is None:
            self.why.append("bindfs: not installed" if under else "bindfs: no tmpfs")
            return None
        point = self.folder(name)
        p = self._run("bindfs", under, point)
        if p.returncode != 0:
            self.why.append(f"bindfs: {p.stderr.decode(errors='replace').strip()}")
            return None
        self.points.append(point)
        return point

    def fat(self, name):
        """A folder that ignores case: FAT on a loop device where the kernel has it, else
        exFAT through FUSE on a loop device."""
        image_dir = self.tmpfs(name + "-image", "40m")
        if image_dir is None:
            return None
        point = self.folder(name)
        image = os.path.join(image_dir, "disk.img")
        with open(image, "wb") as f:
            f.truncate(32 << 20)
        if shutil.which("mkfs.vfat") and \
                self._run("mkfs.vfat", image).returncode == 0:
            p = self._run("mount", "-o", "loop", image, point)
            if p.returncode == 0:
                self.points.append(point)
                return point
            self.why.append(f"vfat: {p.stderr.decode(errors='replace').strip()}")
        if shutil.which("mkfs.exfat") and shutil.which("mount.exfat-fuse") and \
                self._run("mkfs.exfat", image).returncode == 0:
            p = self._run("losetup", "-f", "--show", image)
            if p.returncode != 0:
                self.why.append(f"losetup: {p.stderr.decode(errors='replace').strip()}")
                return None
            loop = p.stdout.decode().strip()
            self.loops.append(loop)
            p = self._run("mount.exfat-fuse", loop, point)
            if p.returncode == 0:
                self.points.append(point)
                return point
            self.why.append(f"exfat: {p.stderr.decode(errors='replace').strip()}")
        return None

    def close(self):
        for point in reversed(self.points):
            if self._run("umount", point).returncode != 0:
                self._run("umount", "-l", point)
        for loop in self.loops:
            self._run("losetup", "-d", loop)


def small_waves(folder, count, frames=400, prefix="w"):
    """count short 16-bit stereo waves that a pass-through cascade leaves unclipped."""
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"{prefix}{i:03}.wav")
        wave_oracle.write_wave_file(path, 2, 2, 8000,
                                    [((j * 37 + i) % 2000 - 1000, (j * 11) % 900)
                                     for j in range(frames)])
        paths.append(path)
    return paths


def pass_through(folder):
    path = os.path.join(folder, "pass.txt")
    write(path, b"1 0 0 0 0\n")
    return path


def temporaries(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(".kestrin-"))


def check_many(c, mounts):
    """As many files pending as workers: 300 inputs at -j 1024, on a folder with unnamed
    temporaries and on one without."""
    src = c.folder("many-in")
    inputs = small_waves(src, 300)
    coeff = pass_through(c.tmp)
    folders = [("tmpfs", c.folder("many-out"))]
    fuse = mounts.bindfs("many-fuse")
    if fuse is not None:
        folders.append(("bindfs", fuse))
    else:
        c.fail(f"no bindfs folder: {mounts.why}")
    for what, out in folders:
        p = run(c.cli, "filter", coeff, *inputs, "-d", out, "-j", "1024")
        names = sorted(os.listdir(out))
        if p.returncode != 0 or p.stderr or names != sorted(os.path.basename(i) for i in inputs):
            c.fail(f"{what}: status {p.returncode}, {len(names)} files, "
                   f"err {p.stderr[:300]!r}")


def check_case(c, mounts):
    """Outputs whose names a folder that ignores case takes for one: refused (status 2)
    before anything is written; the same names in a folder that keeps case are written."""
    fat = mounts.fat("fat")
    if fat is None:
        return SKIPPED
    coeff = pass_through(c.tmp)
    src = c.folder("case-in")
    x, y, z = (c.folder(n) for n in ("x", "y", "z"))
    base = small_waves(src, 3)
    song, song2 = os.path.join(x, "Song.wav"), os.path.join(y, "song.wav")
    e1, e2 = os.path.join(x, "\u00c9mile.wav"), os.path.join(z, "\u00e9mile.wav")
    other = os.path.join(y, "Other.wav")
    for src_path, dst in ((base[0], song), (base[1], song2), (base[0], e1), (base[1], e2),
                          (base[2], other)):
        shutil.copy(src_path, dst)

    def clean(folder):
        for n in os.listdir(folder):
            os.remove(os.path.join(folder, n))

    for what, inputs, named in (("Song.wav and song.wav", [song, other, song2], [song2, song]),
                                ("\u00c9mile.wav and \u00e9mile.wav", [e1, e2], [e2, e1])):
        clean(fat)
        write(os.path.join(fat, "kept.wav"), SENTINEL)
        p = run(c.cli, "filter", coeff, *inputs, "-d", fat, "-j", "2")
        err = p.stderr.decode("utf-8", "replace")
        first = err.splitlines()[0] if err else ""
        if p.returncode != 2 or "usage:" not in err or \
                not all(n in first for n in named):
            c.fail(f"{what} on {fat}: status {p.returncode}, err {err[:300]!r}")
        if sorted(os.listdir(fat)) != ["kept.wav"] or read(os.path.join(fat, "kept.wav")) != \
                SENTINEL:
            c.fail(f"{what}: the folder changed: {sorted(os.listdir(fat))}")
        # A folder that keeps case writes both.
        keeps = c.folder("keeps")
        p = run(c.cli, "filter", coeff, *inputs, "-d", keeps, "-j", "2")
        if p.returncode != 0 or len(os.listdir(keeps)) != len(inputs):
            c.fail(f"{what} in a folder that keeps case: status {p.returncode}, "
                   f"{sorted(os.listdir(keeps))}, err {p.stderr[:200]!r}")

    # Names that differ otherwise are written side by side; an input in the folder is not
    # replaced under another case of its name, in the single form or with -d.
    clean(fat)
    p = run(c.cli, "filter", coeff, song, other, "-d", fat)
    if p.returncode != 0 or sorted(os.listdir(fat)) != ["Other.wav", "Song.wav"]:
        c.fail(f"distinct names: status {p.returncode}, {sorted(os.listdir(fat))}, "
               f"err {p.stderr[:200]!r}")
    inside = os.path.join(fat, "Other.wav")
    kept = read(inside)
    upper = os.path.join(fat, "OTHER.WAV")
    for what, args in (("single form", [inside, upper]),
                       ("-d", [other.replace("Other", "OTHER"), inside, "-d", fat])):
        if what == "-d":
            shutil.copy(other, other.replace("Other", "OTHER"))
        p = run(c.cli, "filter", coeff, *args)
        err = p.stderr.decode("utf-8", "replace")
        if p.returncode != 2 or inside not in err.splitlines()[0]:
            c.fail(f"another case of an input's name, {what}: status {p.returncode}, "
                   f"err {err[:300]!r}")
        if read(inside) != kept or sorted(os.listdir(fat)) != ["Other.wav", "Song.wav"]:
            c.fail(f"another case of an input's name, {what}: the folder changed: "
                   f"{sorted(os.listdir(fat))}")
    return 0


def check_signals(c, mounts):
    """SIGINT, SIGTERM, SIGHUP at random moments of a -j 8 batch, and SIGPIPE from a
    reader of --stats that goes away, on folders without unnamed temporaries: the process
    ends by the signal, no temporary is left and no line is written on standard error."""
    folders = [(n, f) for n, f in (("bindfs", mounts.bindfs("sig-fuse")),
                                   ("fat", mounts.fat("sig-fat"))) if f is not None]
    if not folders:
        return SKIPPED
    if len(folders) < 2:
        print(f"only {[n for n, _ in folders]}: {mounts.why}")
    coeff = pass_through(c.tmp)
    inputs = small_waves(c.folder("sig-in"), 60, frames=3000)
    # Enough files that --stats fills standard output's buffer while most are still pending.
    many = small_waves(c.folder("sig-many"), 300, prefix="m")
    rng = random.Random(int(os.environ.get("KESTRIN_SIGNAL_SEED", "20261225")))

    def clean(folder):
        for n in os.listdir(folder):
            os.remove(os.path.join(folder, n))

    for what, out in folders:
        start = time.monotonic()
        p = run(c.cli, "filter", coeff, *inputs, "-d", out, "-j", "8")
        whole = time.monotonic() - start
        if p.returncode != 0 or p.stderr:
            c.fail(f"{what}: an undisturbed run: status {p.returncode}, err {p.stderr[:200]!r}")
        killed = 0
        for run_no in range(18):
            sig = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)[run_no % 3]
            clean(out)
            proc = subprocess.Popen([c.cli, "filter", coeff, *inputs, "-d", out, "-j", "8"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(rng.uniform(0.0, whole * 0.9))
            proc.send_signal(sig)
            out_text, err = proc.communicate()
            tag = f"{what}, run {run_no}, {sig.name}"
            if proc.returncode not in (-sig, 0):
                c.fail(f"{tag}: status {proc.returncode}")
            killed += proc.returncode == -sig
            if err or out_text:
                c.fail(f"{tag}: wrote {err[:300]!r} {out_text[:100]!r}")
            if temporaries(out):
                c.fail(f"{tag}: left {temporaries(out)}")
        if killed < 6:
            c.fail(f"{what}: only {killed} of 18 runs were still going when the signal came")
        for run_no in range(4):
            clean(out)
            proc = subprocess.Popen([c.cli, "filter", coeff, *many, "-d", out, "-j", "8",
                                     "--stats"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            proc.stdout.readline()
            proc.stdout.close()
            err = proc.stderr.read()
            proc.wait()
            tag = f"{what}, SIGPIPE run {run_no}"
            if proc.returncode != -signal.SIGPIPE or err:
                c.fail(f"{tag}: status {proc.returncode}, err {err[:300]!r}")
            if temporaries(out):
                c.fail(f"{tag}: left {temporaries(out)}")
            if len(os.listdir(out)) >= len(many):
                c.fail(f"{tag}: every file was written before the reader went away")
    return 0


def main():
    cli, coeff_folder, wav_folder, mode = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as tmp:
        c = Check(cli, coeff_folder, wav_folder, tmp)
        checks = {"bytes": check_bytes, "failures": check_failures, "refusals": check_refusals,
                  "progress": check_progress}
        mounted = {"many": check_many, "case": check_case, "signals": check_signals}
        if mode in mounted:
            mounts = Mounts(tmp)
            try:
                if mounted[mode](c, mounts) == SKIPPED:
                    print(f"skipped: nothing could be mounted: {mounts.why}")
                    return SKIPPED
            finally:
                mounts.close()
        elif mode in checks:
            checks[mode](c)
        else:
            print(f"unknown mode {mode}")
            return 2
        for e in c.errors:
            print("FAILED:", e)
        return 1 if c.errors else 0


if __name__ == "__main__":
    sys.exit(main())
