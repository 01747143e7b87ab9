"""kestrin-cli filter as a stream: through real pipes, with standard output redirected to a
file, on every real file and on random layouts, against the window's road (the single form
with paths, whose bytes check_cli_wave.py holds to the oracle) and the Python oracle; the
statistics against the oracle's own count; an endless pipe within bounded memory.

Usage: check_cli_stream.py [--part PART] KESTRIN_CLI COEFF_FOLDER COUNT WAV_FOLDER...
PART is files:K/N (the K-th of N shares of the real files and random layouts, K from 1),
stats, long, endless:pipe or endless:file. Without --part, everything. The N file shares
and the other parts together check exactly what one run without --part checks, in
processes that can run side by side.
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_cli_wave  # noqa: E402
import coeff_oracle  # noqa: E402
import sound_oracle  # noqa: E402
import wave_oracle  # noqa: E402

LIMIT = 300  # seconds any one process may take before the check gives up on it
PLACEHOLDER = struct.pack("<I", wave_oracle.STREAMING_DATA_SIZE)
HOLD = 1 << 20  # output bytes held back before a pipe's header must go out
# 32 MiB for the programs as they ship; a sanitized build is held to a multiple of it
# (KESTRIN_MEMORY_BAR_FACTOR, set by the test registration).
ENDLESS_MEMORY_KIB = 32 * 1024 * int(os.environ.get("KESTRIN_MEMORY_BAR_FACTOR", "1"))


def shell(command, **kw):
    return subprocess.run(["bash", "-o", "pipefail", "-c", command], capture_output=True,
                          check=False, timeout=LIMIT, **kw)


def q(path):
    return "'" + str(path).replace("'", "'\\''") + "'"


class Checker:
    def __init__(self, cli, coeff, tmp):
        self.cli = q(cli)
        self.coeff = coeff
        self.tmp = tmp
        self.errors = []
        self.files = 0

    def fail(self, what):
        self.errors.append(what)

    def out(self, name):
        path = os.path.join(self.tmp, name)
        if os.path.exists(path):
            os.remove(path)
        return path

    def check_file(self, path, label):
        """Every road of "-" against the single form with paths, and the oracle."""
        self.files += 1
        c = q(self.coeff)
        window = self.out("window.wav")
        ref = shell(f"{self.cli} filter {c} {q(path)} {q(window)}")
        want = open(window, "rb").read() if ref.returncode == 0 else None
        with open(path, "rb") as f:
            data = f.read()
        try:
            oracle = wave_oracle.filter_file(data, *self.cascade)
        except wave_oracle.Refused as refused:
            if sound_oracle.sound_road_takes(data, refused) and sound_oracle.readable(path):
                return  # libsndfile's road, whose pipes check_cli_sound.py holds to its oracle
            oracle = None
        if (want is None) != (oracle is None) or (want is not None and want != oracle):
            self.fail(f"{label}: the single form disagrees with the oracle")
            return
        # The warning names the output; the refusal names the input.
        ref_err = ref.stderr.replace(os.fsencode(window), b"standard output") \
                            .replace(os.fsencode(path), b"standard input")
        redirected = self.out("redirected.wav")
        roads = [
            ("cat F | filter - - | cat", f"cat {q(path)} | {self.cli} filter {c} - - | cat", None),
            ("filter - - < F > OUT", f"{self.cli} filter {c} - - < {q(path)} > {q(redirected)}",
             redirected),
            ("cat F | filter - - > OUT", f"cat {q(path)} | {self.cli} filter {c} - - > "
             f"{q(redirected)}", redirected),
        ]
        for what, command, file_out in roads:
            if file_out and os.path.exists(file_out):
                os.remove(file_out)
            p = shell(command)
            got = open(file_out, "rb").read() if file_out else p.stdout
            if want is None:
                if p.returncode != 1 or p.stderr != ref_err:
                    self.fail(f"{label}: {what}: {p.returncode} {p.stderr!r}, want 1 {ref_err!r}")
                continue
            if p.returncode != 0 or p.stderr != ref_err:
                self.fail(f"{label}: {what}: status {p.returncode}, {p.stderr!r}, want {ref_err!r}")
            elif file_out is None and len(want) - 44 >= HOLD:
                # Both ends pipes and longer than the hold: the placeholder, the same samples.
                if got[44:] != want[44:] or got[40:44] != PLACEHOLDER:
                    self.fail(f"{label}: {what}: not the samples under the placeholder")
            elif got != want:
                self.fail(f"{label}: {what}: other bytes than the single form's "
                          f"({len(got)} for {len(want)})")
        # A file output from a pipe: its header patched to the exact sizes.
        to_file = self.out("to-file.wav")
        p = shell(f"cat {q(path)} | {self.cli} filter {c} - {q(to_file)}")
        if want is not None and (p.returncode != 0 or open(to_file, "rb").read() != want):
            self.fail(f"{label}: cat F | filter - OUT: status {p.returncode}, other bytes")
        # info from standard input.
        a = shell(f"{self.cli} info {q(path)}")
        b = shell(f"cat {q(path)} | {self.cli} info -")
        if (a.returncode, a.stdout, a.stderr.replace(os.fsencode(path), b"standard input")) != \
                (b.returncode, b.stdout, b.stderr):
            self.fail(f"{label}: info - differs: {b.stdout!r} {b.stderr!r} for {a.stdout!r} "
                      f"{a.stderr!r}")
        self.check_offset_input(data, label, want, ref_err,
                                a.stderr.replace(os.fsencode(path), b"standard input"), a.stdout)

    def check_offset_input(self, data, label, want, ref_err, info_err, info_out):
        """Standard input a regular file that something read into first: taken from where
        it stood, as a pipe of the rest would be (the shell's `read`, or dd, by turns)."""
        c = q(self.coeff)
        for skip in ((8, 1001)[self.files % 2],):
            pre = self.out("pre.wav")
            with open(pre, "wb") as f:
                f.write(b"J" * skip + data)
            eat = "read -r -N 8 j" if skip == 8 else f"dd bs={skip} count=1 of=/dev/null status=none"
            out = self.out("offset.wav")
            p = shell(f"export LC_ALL=C; {{ {eat}; {self.cli} filter {c} - {q(out)}; }} < {q(pre)}")
            got = open(out, "rb").read() if os.path.exists(out) else None
            if (p.returncode, p.stderr.replace(os.fsencode(out), b"standard output"), got) != \
                    (0 if want is not None else 1, ref_err, want):
                self.fail(f"{label}: filter - OUT behind {skip} bytes read: status "
                          f"{p.returncode}, {p.stderr!r}, want {ref_err!r}")
            p = shell(f"export LC_ALL=C; {{ {eat}; {self.cli} info -; }} < {q(pre)}")
            if (p.returncode != (0 if not info_err else 1) or p.stdout != info_out or
                    p.stderr != info_err):
                self.fail(f"{label}: info - behind {skip} bytes read: {p.stdout!r} {p.stderr!r}")

    # ----- the statistics -----

    def check_stats(self, path, coeff, label):
        count, stages = coeff_oracle_cascade(coeff)
        with open(path, "rb") as f:
            data = f.read()
        try:
            w = wave_oracle.read_wave(data)
        except wave_oracle.Refused:
            return
        limit = wave_oracle.full_scale(w["bits_per_sample"])
        clipped = nan = 0
        peak = 0.0
        channels = [w["left"]] + ([w["right"]] if w["channels"] == 2 else [])
        for samples in channels:
            for v in wave_oracle.filter_channel(samples, count, stages, math.inf):
                if math.isnan(v):
                    nan += 1
                    continue
                peak = max(peak, abs(v))
                if v > limit or v < -limit:
                    clipped += 1
        out = self.out("stats.wav")
        p = shell(f"{self.cli} filter --stats {q(coeff)} {q(path)} {q(out)}")
        lines = p.stdout.decode().splitlines()
        want = [f"frames={w['sample_count']}", f"clipped={clipped}", f"nan={nan}"]
        if p.returncode != 0 or p.stderr or lines[:3] != want or len(lines) != 4 or \
                not lines[3].startswith("peak=") or float(lines[3][5:]) != peak:
            self.fail(f"{label}: --stats gave {p.returncode} {lines} {p.stderr!r}, want {want} "
                      f"peak={peak!r}")
        # The wave on standard output: the statistics on standard error.
        p = shell(f"{self.cli} filter {q(coeff)} {q(path)} - --stats | cat > /dev/null")
        if p.returncode != 0 or p.stderr.decode().splitlines()[:3] != want:
            self.fail(f"{label}: --stats with OUT -: {p.returncode} {p.stderr!r}")
        # Without --stats: one warning line when anything was clipped or NaN.
        p = shell(f"{self.cli} filter {q(coeff)} {q(path)} {q(out)}")
        parts = []
        if clipped:
            parts.append(f"{clipped} sample{'s' if clipped != 1 else ''} clipped")
        if nan:
            parts.append(f"{nan} sample{'s' if nan != 1 else ''} NaN, written as 0")
        warning = (f"kestrin-cli: {out}: " + ", ".join(parts) + "\n").encode() if parts else b""
        if p.returncode != 0 or p.stdout or p.stderr != warning:
            self.fail(f"{label}: the warning is {p.stderr!r} (status {p.returncode}), want "
                      f"{warning!r}")

    # ----- long and endless inputs -----

    def long_wave(self, seconds):
        rng = random.Random(seconds)
        frames = 44100 * seconds
        body = struct.pack(f"<{2 * frames}h", *(rng.randrange(-30000, 30000)
                                                for _ in range(2 * frames)))
        path = os.path.join(self.tmp, f"long-{seconds}.wav")
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) + b"data" +
                    struct.pack("<I", len(body)) + body)
        window = self.out(f"long-{seconds}-window.wav")
        shell(f"{self.cli} filter {q(self.coeff)} {q(path)} {q(window)}")
        return path, window, open(window, "rb").read()

    def check_long(self):
        """Both ends pipes: the exact header when the declared size is sure to stand before
        the hold is full (10 s of stereo: half its data is less than the hold), the
        placeholder when not (20 s); a file, or standard output redirected to one: exact."""
        c = q(self.coeff)
        path, _, want = self.long_wave(10)
        p = shell(f"cat {q(path)} | {self.cli} filter {c} - - | cat")
        if p.returncode != 0 or p.stdout != want:
            self.fail("10 s, both ends pipes: not the exact bytes")
        path, window, want = self.long_wave(20)
        p = shell(f"cat {q(path)} | {self.cli} filter {c} - - | cat")
        if p.stdout[40:44] != PLACEHOLDER or p.stdout[4:8] != struct.pack(
                "<I", wave_oracle.STREAMING_DATA_SIZE + 36) or p.stdout[44:] != want[44:] or \
                p.stdout[8:40] != want[8:40]:
            self.fail("20 s, both ends pipes: not the samples under the placeholder")
        # Our reader and SoX take the placeholder as "to the end".
        piped = self.out("long-piped.wav")
        with open(piped, "wb") as f:
            f.write(p.stdout)
        a = shell(f"{self.cli} info {q(window)}")
        b = shell(f"cat {q(piped)} | {self.cli} info -")
        if a.stdout != b.stdout or a.returncode != 0:
            self.fail(f"20 s: info of the placeholder {b.stdout!r}, not {a.stdout!r}")
        if shutil.which("sox"):
            s = shell(f"cat {q(piped)} | sox -t wav - -t raw -")
            if s.returncode != 0 or s.stdout != want[44:]:
                self.fail(f"20 s: sox reads the placeholder otherwise: {s.stderr!r}")
        # Appending cannot be patched: the placeholder, after what stood there.
        appended = self.out("appended.wav")
        with open(appended, "wb") as f:
            f.write(b"x")
        p = shell(f"cat {q(path)} | {self.cli} filter {c} - - >> {q(appended)}")
        got = open(appended, "rb").read()
        if p.returncode != 0 or got[:1] != b"x" or got[41:45] != PLACEHOLDER or \
                got[45:] != want[44:]:
            self.fail("20 s appended to standard output: not the placeholder")
        # Standard output a file, even behind what stood there: patched.
        redirected = self.out("long-redirected.wav")
        p = shell(f"cat {q(path)} | {self.cli} filter {c} - - > {q(redirected)}")
        if p.returncode != 0 or open(redirected, "rb").read() != want:
            self.fail("20 s with standard output a file: not the exact bytes")
        p = shell(f"{{ printf x; cat {q(path)} | {self.cli} filter {c} - -; }} > {q(redirected)}")
        if p.returncode != 0 or open(redirected, "rb").read() != b"x" + want:
            self.fail("20 s with standard output a file behind a byte: not patched in place")

    def check_hold_boundaries(self):
        """Both ends pipes, at the sizes where half the declared data comes just within the
        first MiB or just after it (stereo 16-bit, read 64 KiB at a time): the exact header
        up to 2 MiB declared, the placeholder beyond; and a wave that ends inside the hold
        with the rest of its declared size silent."""
        c = q(self.coeff)
        rng = random.Random(2097152)
        cases = [(1966080, 1966080, True), (1966081, 1966081, True), (2097152, 2097152, True),
                 (2097153, 2097153, False), (1900000, 950000, True)]
        for declared, held, exact in cases:
            label = f"{declared} declared, {held} held, both ends pipes"
            path = os.path.join(self.tmp, "hold.wav")
            with open(path, "wb") as f:
                f.write(b"RIFF" + struct.pack("<I", 36 + held) + b"WAVEfmt " +
                        struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) + b"data" +
                        struct.pack("<I", declared) + rng.randbytes(held))
            window = self.out("hold-window.wav")
            ref = shell(f"{self.cli} filter {c} {q(path)} {q(window)}")
            want = open(window, "rb").read()
            p = shell(f"cat {q(path)} | {self.cli} filter {c} - - | cat")
            if ref.returncode != 0 or p.returncode != 0 or len(p.stdout) != len(want):
                self.fail(f"{label}: status {p.returncode}, {len(p.stdout)} bytes for "
                          f"{len(want)}")
            elif exact and p.stdout != want:
                self.fail(f"{label}: not the exact bytes (data size "
                          f"{struct.unpack('<I', p.stdout[40:44])[0]})")
            elif not exact and (p.stdout[40:44] != PLACEHOLDER or p.stdout[44:] != want[44:]):
                self.fail(f"{label}: not the samples under the placeholder")

    def check_placeholder_files(self):
        """A file whose header says "to the end": read to its end however far past the
        placeholder its data runs, refused from 2 GiB on with nothing written (sparse files,
        so that nothing is read)."""
        c = q(self.coeff)
        head = b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVEfmt " + \
            struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) + b"data" + PLACEHOLDER
        path = os.path.join(self.tmp, "sparse.wav")
        for data_bytes, refused in ((wave_oracle.STREAMING_DATA_SIZE + 4, False),
                                    (1 << 31, True), (3 << 30, True)):
            label = f"a placeholder before {data_bytes} bytes of data"
            with open(path, "wb") as f:
                f.write(head)
                f.truncate(len(head) + data_bytes)
            p = shell(f"{self.cli} info {q(path)}")
            if refused:
                why = (": 2 GiB of sample data or more is not supported (the header's data "
                       "size 2147479552 is a streaming placeholder, \"to the end\", and the "
                       "data runs on past 2 GiB)\n")
                want = (f"kestrin-cli: {path}" + why).encode()
                if p.returncode != 1 or p.stderr != want:
                    self.fail(f"{label}: info gave {p.returncode} {p.stderr!r}")
                out = self.out("sparse-out.wav")
                for what, command, name in (
                        ("filter F OUT", f"{self.cli} filter {c} {q(path)} {q(out)}", path),
                        ("filter - OUT < F", f"{self.cli} filter {c} - {q(out)} < {q(path)}",
                         "standard input")):
                    p = shell(command)
                    if p.returncode != 1 or p.stderr != (f"kestrin-cli: {name}" + why).encode() \
                            or os.path.exists(out):
                        self.fail(f"{label}: {what} gave {p.returncode} {p.stderr!r}")
            elif p.returncode != 0 or f"data_size={data_bytes}\n".encode() not in p.stdout:
                self.fail(f"{label}: info gave {p.returncode} {p.stdout!r} {p.stderr!r}")
        os.remove(path)

    def check_endless(self, into=("a pipe", "a file")):
        """A header that says "to the end", then samples without end: refused at 2 GiB of
        data, in bounded memory, and a file output is not written; into each of into."""
        header = b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVEfmt " + \
            struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16) + b"data" + \
            struct.pack("<I", 0xFFFFFFFF)
        memory = os.path.join(self.tmp, "memory.txt")
        for where, out in (("a pipe", "-"), ("a file", self.out("endless.wav"))):
            if where not in into:
                continue
            what = "into " + where
            # GNU time reports the peak of its own child alone, not of this big process's
            # copy that the child starts from.
            args = ["/usr/bin/time", "-f", "%M", "-o", memory, self.cli.strip("'"), "filter",
                    self.coeff, "-", out]
            with tempfile.TemporaryFile() as err:
                proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=err)

                def feed():
                    try:
                        proc.stdin.write(header)
                        block = bytes(range(256)) * 4096
                        while True:
                            proc.stdin.write(block)
                    except (BrokenPipeError, ValueError, OSError):
                        pass

                t = threading.Thread(target=feed, daemon=True)
                t.start()
                proc.wait(timeout=LIMIT)
                t.join(timeout=LIMIT)
                with open(memory) as f:
                    peak_kib = int(f.read().split()[-1])
                err.seek(0)
                text = err.read().decode("utf-8", "replace")
            if proc.returncode != 1 or text.count("\n") != 1 or \
                    "standard input: 2 GiB of sample data or more is not supported" not in text:
                self.fail(f"endless pipe {what}: status {proc.returncode}, {text!r}")
            if peak_kib > ENDLESS_MEMORY_KIB:
                self.fail(f"endless pipe {what}: {peak_kib} KiB at the peak")
            if out != "-" and os.path.exists(out):
                self.fail(f"endless pipe {what}: the output was written")

    @property
    def cascade(self):
        return coeff_oracle_cascade(self.coeff)


def coeff_oracle_cascade(path):
    """(count, stages) of a coefficient file, as the oracle reads it."""
    with open(path, "rb") as f:
        _, count, stages = coeff_oracle.read_coefficients(f.read())
    return count, stages


def parse_part(args):
    """(what, k, n) from a leading --part option; ("all", 0, 1) without it."""
    if not args or args[0] != "--part":
        return ("all", 0, 1), args
    if len(args) < 2:
        raise SystemExit("check_cli_stream.py: --part needs a part")
    part_arg = args[1]
    parts = ("stats", "long", "endless:pipe", "endless:file")
    wrong = f"check_cli_stream.py: --part {part_arg!r}: not files:K/N or one of {', '.join(parts)}"
    if part_arg in parts:
        return (part_arg, 0, 1), args[2:]
    try:
        kind, share = part_arg.split(":")
        k, n = (int(v) for v in share.split("/"))
    except ValueError:
        raise SystemExit(wrong)
    if kind != "files" or not 1 <= k <= n:
        raise SystemExit(wrong)
    return ("files", k - 1, n), args[2:]


def main():
    (part, share, shares), args = parse_part(sys.argv[1:])
    cli, coeff_folder, count, folders = args[0], args[1], int(args[2]), args[3:]
    tmp = tempfile.mkdtemp()
    try:
        coeff = os.path.join(coeff_folder, "butterworth-lowpass.txt")
        c = Checker(cli, coeff, tmp)
        files = []
        for folder in folders:
            for root, _, names in os.walk(folder):
                files += [os.path.join(root, n) for n in sorted(names) if n.endswith(".wav")]
        small = [p for p in sorted(files) if os.path.getsize(p) < 40000][:60]
        if part in ("all", "files"):
            # The same files and the same random layouts whatever the share: every one is
            # made, each share checks every shares-th of them.
            for i, path in enumerate(sorted(files)):
                if i % shares == share:
                    c.check_file(path, path)
            rng = random.Random(1212)
            for i in range(count):
                data = check_cli_wave.random_wave(rng)
                if (len(files) + i) % shares != share:
                    continue
                path = os.path.join(tmp, f"random-{i:03d}.wav")
                with open(path, "wb") as f:
                    f.write(data)
                c.check_file(path, f"random layout {i}")
        if part in ("all", "stats"):
            # Loud and overflowing cascades, on small files.
            loud = os.path.join(tmp, "loud.txt")
            with open(loud, "w") as f:
                f.write("3.5 -1.2 0.4 -0.3 0.2\n2 0 0 0.1 0\n")
            wild = os.path.join(tmp, "overflow.txt")
            with open(wild, "w") as f:
                f.write("1e300 1e300 0 0 0 1e10 -1e10 0 0 0\n")
            for i, path in enumerate(small):
                c.check_stats(path, (loud, wild, coeff)[i % 3], path)
        if part in ("all", "long"):
            c.check_long()
            c.check_hold_boundaries()
            c.check_placeholder_files()
        if part == "all":
            c.check_endless()
        elif part.startswith("endless:"):
            c.check_endless(into=("a " + part.split(":")[1],))
        for e in c.errors:
            print("FAILED:", e)
        counted = len(small) if part in ("all", "stats") else 0
        print(f"{c.files} files through standard input and output, {counted} counted, "
              f"{len(c.errors)} failures")
        if part in ("all", "files") and c.files == 0:
            print("FAILED: no file checked")
            return 1
        return 1 if c.errors else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
