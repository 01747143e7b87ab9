"""kestrin-cli filter and info against the independent oracle, byte for byte.

Usage:
  check_cli_wave.py KESTRIN_CLI COEFF_FOLDER files WAV_FOLDER   every .wav under the folder
  check_cli_wave.py KESTRIN_CLI COEFF_FOLDER generated COUNT [K/N]
                                                  random layouts made here (with K/N, the
                                                  K-th of N shares of them, K from 1: every
                                                  layout is made, every N-th is checked)
  check_cli_wave.py KESTRIN_CLI COEFF_FOLDER failures           errors leave OUT as it was

Every file is either filtered (the output must equal the oracle's bytes, and read back with
Python's wave module and, once, with sox) or refused (status 1, one line naming the input,
the output path as it was).
"""

import os
import random
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_check  # noqa: E402
import coeff_oracle  # noqa: E402
import sound_oracle  # noqa: E402
import wave_oracle  # noqa: E402

SENTINEL = b"the file that stood here before\n"


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, check=False, **kw)


def coefficient_files(folder):
    """(path, stage count, stages) of every fixture that holds at least one number, and the
    set of those paths whose reading kestrin-cli should warn about: the stages filter uses
    of a file given without --from (coeff_oracle.verb_reading), a file of sos rows as sos."""
    out = []
    warned = set()
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        n, count, stages, warns = coeff_oracle.verb_reading(data)
        if n > 0:
            out.append((path, count, stages))
            if warns:
                warned.add(path)
    return out, warned


class Checker:
    def __init__(self, cli, coeffs, tmp, warned=frozenset()):
        self.cli = cli
        self.coeffs = coeffs
        self.warned = warned
        self.tmp = tmp
        self.errors = []
        self.filtered = 0
        self.refused = 0
        self.sound = 0  # of the filtered, those libsndfile read
        self.sox_checked = False

    def fail(self, what):
        self.errors.append(what)

    def without_coeff_warning(self, proc, coeff, what):
        """proc with the coefficient file's warning line taken off standard error; that line
        must come first exactly when the file's reading is to be warned about."""
        lines = proc.stderr.split(b"\n", 1)
        head = os.fsencode(f"kestrin-cli: {coeff}: warning: ")
        has = lines[0].startswith(head)
        if has != (coeff in self.warned):
            self.fail(f"{what}: coefficient warning {'given' if has else 'missing'}: "
                      f"{proc.stderr!r}")
        if not has:
            return proc
        return subprocess.CompletedProcess(proc.args, proc.returncode, proc.stdout,
                                           lines[1] if len(lines) > 1 else b"")

    def check_one_line_error(self, proc, names, what):
        problem = cli_check.one_line_error_problem(proc, names)
        if problem:
            self.fail(f"{what}: {problem}")

    def check_file(self, path, index):
        label = os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        coeff, count, stages = self.coeffs[index % len(self.coeffs)]
        out = os.path.join(self.tmp, f"out-{index}.wav")
        if index % 2 == 1:
            with open(out, "wb") as f:
                f.write(SENTINEL)
        elif os.path.exists(out):
            os.remove(out)
        existed = os.path.exists(out)

        try:
            expected = wave_oracle.filter_file(data, count, stages)
            wave_info = wave_oracle.info_lines(wave_oracle.read_wave(data))
        except wave_oracle.Refused as r:
            expected = None
            refused = r

        proc = self.without_coeff_warning(run(self.cli, "filter", coeff, path, out), coeff,
                                          f"{label}: filter")
        info = run(self.cli, "info", path)
        if expected is None and sound_oracle.sound_road_takes(data, refused) and \
                sound_oracle.readable(path):
            # Not the WAV road's: libsndfile's, against its own oracle.
            self.filtered += 1
            self.sound += 1
            if proc.returncode != 0 or info.returncode != 0:
                self.fail(f"{label}: libsndfile reads it, but filter {proc.returncode} "
                          f"{proc.stderr!r}, info {info.returncode} {info.stderr!r}")
                return
            want, sub, _ = sound_oracle.expected(path, count, stages)
            problem = sound_oracle.compare(out, want, sub)
            if problem:
                self.fail(f"{label}: through libsndfile: {problem}")
            return
        if expected is None:
            self.refused += 1
            self.check_one_line_error(proc, [path], f"{label}: filter ({refused})")
            self.check_one_line_error(info, [path], f"{label}: info ({refused})")
            if existed:
                with open(out, "rb") as f:
                    if f.read() != SENTINEL:
                        self.fail(f"{label}: a refused file changed the output")
            elif os.path.exists(out):
                self.fail(f"{label}: a refused file created the output")
            return
        self.filtered += 1
        if proc.returncode != 0:
            self.fail(f"{label}: filter status {proc.returncode}: {proc.stderr!r}")
            return
        with open(out, "rb") as f:
            got = f.read()
        if got != expected:
            at = next((i for i in range(min(len(got), len(expected))) if got[i] != expected[i]),
                      min(len(got), len(expected)))
            self.fail(f"{label}: output differs from the oracle at byte {at} "
                      f"({len(got)} vs {len(expected)} bytes, {os.path.basename(coeff)})")
            return
        if info.returncode != 0 or info.stdout.decode().splitlines() != wave_info:
            self.fail(f"{label}: info {info.stdout!r} != {wave_info}")
        self.check_with_wave_module(out, got, label)
        if not self.sox_checked and shutil.which("sox"):
            self.check_with_sox(out, got, label)

    def check_with_wave_module(self, out, got, label):
        """Python's own WAV reader takes the written file for what its header says."""
        channels, width, rate = struct.unpack_from("<H", got, 22)[0], \
            struct.unpack_from("<H", got, 34)[0] // 8, struct.unpack_from("<I", got, 24)[0]
        try:
            with wave.open(out, "rb") as w:
                frames = w.readframes(w.getnframes())
                ok = (w.getnchannels() == channels and w.getsampwidth() == width and
                      w.getframerate() == rate and frames == got[44:] and
                      w.getnframes() * channels * width == len(got) - 44)
        except (wave.Error, EOFError) as e:
            self.fail(f"{label}: the wave module cannot read the output: {e}")
            return
        if not ok:
            self.fail(f"{label}: the wave module reads the output differently")

    def check_with_sox(self, out, got, label):
        channels = struct.unpack_from("<H", got, 22)[0]
        width = struct.unpack_from("<H", got, 34)[0] // 8
        frames = (len(got) - 44) // (channels * width)
        if frames == 0:
            return
        self.sox_checked = True
        proc = run("sox", "--i", out)
        text = proc.stdout.decode()
        if proc.returncode != 0 or f"Channels       : {channels}" not in text or \
                f"= {frames} samples" not in text:
            self.fail(f"{label}: sox --i disagrees: {text!r} {proc.stderr!r}")


# ----- random layouts -----

def random_wave(rng):
    """A WAV file of a random layout, mostly readable, sometimes not."""
    wild = rng.random() < 0.3  # a third of the files may hold anything the header can say
    channels = rng.choice([1, 2, 3, 0, 0xFFFF] if wild else [1, 2])
    bits = rng.choice([8, 16, 24, 32, 4, 12, 0, 65] if wild else [8, 16])
    rate = rng.choice([8000, 11025, 22050, 44100, 48000, 96000, rng.randrange(1, 1 << 20)])
    width = max(bits // 8, 1)
    align = rng.choice([channels * width, channels * width, rng.randrange(0, 1 << 16)])
    byte_rate = rng.choice([rate * align, rng.randrange(0, 1 << 32)]) & 0xFFFFFFFF
    fmt_size = rng.choice([16, 18, 40, 17, 20, 0, 0xFFFFFFFF] if wild else [16, 16, 18, 40])
    # Mostly PCM, as plain or extensible; now and then a format that is refused.
    fmt_code = rng.choice([1] * 9 + [0xFFFE] * 3 + [3, 7])
    if fmt_code == 0xFFFE and not wild:
        fmt_size = rng.choice([40, 40, 40, 18])
    extension = bytearray(min(max(fmt_size - 16, 0), 64))
    if fmt_code == 0xFFFE and len(extension) >= 24:
        # Mostly extensible PCM, sometimes float or a GUID of another family.
        sub = rng.choice([wave_oracle.PCM_SUBFORMAT] * 6 +
                         [b"\x03" + wave_oracle.PCM_SUBFORMAT[1:],
                          wave_oracle.PCM_SUBFORMAT[:15] + b"\x00"])
        extension[0:24] = struct.pack("<HHI", 22, bits, 3) + sub
    fmt = wave_oracle.fmt_fields(fmt_code, channels, rate, byte_rate, align, bits) + \
        bytes(extension)
    before = b""
    for _ in range(rng.choice([0, 0, 1, 2])):
        kind = rng.choice(["LIST", "fact", "JUNK", "bext"])
        if kind == "JUNK":
            before += wave_oracle.chunk(b"JUNK", bytes(rng.choice([2, 3, 8] if wild else [2, 8])),
                                        pad=True)
        elif kind == "fact":
            before += wave_oracle.chunk(b"fact", struct.pack("<I", rng.randrange(1 << 16)))
        elif kind == "LIST":
            before += wave_oracle.chunk(b"LIST",
                                        b"INFOISFT" + struct.pack("<I", 6) + b"Lavf59")
        else:
            before += wave_oracle.chunk(b"bext", bytes(rng.randrange(0, 700, 2)))
    frames = rng.choice([0, 1, 2, 3, rng.randrange(4, 200), rng.randrange(200, 2500)])
    samples = bytearray()
    for _ in range(frames * min(max(channels, 1), 4)):
        if width == 2:
            v = rng.choice([-32768, 32767, 0, -1, rng.randrange(-32768, 32768)])
            samples += struct.pack("<h", v)
        else:
            samples += bytes([rng.choice([0, 0x80, 0xFF, rng.randrange(256)])] * width)
    if rng.random() < 0.2:
        samples += bytes(rng.randrange(1, 4))  # a partial frame
    actual = len(samples)
    declared = rng.choice([actual, actual, actual, actual + rng.randrange(1, actual + 2),
                           2 * actual + rng.randrange(1, 50), 0x7FFFF000, 0xFFFFFFFF,
                           actual // 2])
    after = wave_oracle.chunk(b"smpl", bytes(36)) if rng.random() < 0.2 else b""
    body = b"WAVE" + b"fmt " + struct.pack("<I", fmt_size) + fmt + before + b"data" + \
        struct.pack("<I", declared & 0xFFFFFFFF) + bytes(samples) + after
    riff = rng.choice([len(body), 0x7FFFF024, 0xFFFFFFFF])
    data = rng.choice([b"RIFF"] * 18 + [b"RIFX", b"RF64"]) + struct.pack("<I", riff) + body
    if wild and rng.random() < 0.3:
        data = data[:rng.randrange(0, len(data) + 1)]  # cut anywhere
    return data


# ----- failures -----

def check_failures(checker, coeff_folder):
    c = checker
    tmp = c.tmp
    good_coeff = c.coeffs[0][0]
    wav_path = os.path.join(tmp, "in.wav")
    wave_oracle.write_wave_file(wav_path, 2, 2, 44100, [(i * 7, -i * 7) for i in range(3000)])

    def with_sentinel(name, mode=None):
        return cli_check.put_file(os.path.join(tmp, name), SENTINEL, mode)

    def unchanged(path, what):
        with open(path, "rb") as f:
            if f.read() != SENTINEL:
                c.fail(f"{what}: the output changed")

    missing_coeff = os.path.join(tmp, "no-such-coefficients.txt")
    empty_coeff = os.path.join(tmp, "empty.txt")
    open(empty_coeff, "wb").close()
    for coeff, what in ((missing_coeff, "missing coefficient file"),
                        (empty_coeff, "coefficient file without a number")):
        out = with_sentinel("out.wav")
        c.check_one_line_error(run(c.cli, "filter", coeff, wav_path, out), [coeff], what)
        unchanged(out, what)

    missing_wav = os.path.join(tmp, "no-such.wav")
    out = with_sentinel("out.wav")
    c.check_one_line_error(run(c.cli, "filter", good_coeff, missing_wav, out), [missing_wav],
                           "missing wave file")
    unchanged(out, "missing wave file")
    c.check_one_line_error(run(c.cli, "info", missing_wav), [missing_wav], "info missing")
    c.check_one_line_error(run(c.cli, "info", tmp), [tmp], "info on a folder")

    read_only = with_sentinel("read-only.wav", stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    c.check_one_line_error(run(c.cli, "filter", good_coeff, wav_path, read_only), [read_only],
                           "read-only output")
    unchanged(read_only, "read-only output")

    no_folder = os.path.join(tmp, "no-folder", "out.wav")
    c.check_one_line_error(run(c.cli, "filter", good_coeff, wav_path, no_folder), [no_folder],
                           "output in a missing folder")
    c.check_one_line_error(run(c.cli, "filter", good_coeff, wav_path, "/dev/full"),
                           ["/dev/full", "No space left"], "full device")

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    out = with_sentinel("out.wav")
    c.check_one_line_error(run(c.cli, "filter", good_coeff, wav_path, out,
                               preexec_fn=small_files), [out], "disk full half-way")
    unchanged(out, "disk full half-way")
    leftovers = [n for n in os.listdir(tmp) if n.startswith(".")]
    if leftovers:
        c.fail(f"failed writes left files behind: {leftovers}")

    # Usage errors come with the usage line and status 2.
    for args in (["filter"], ["filter", good_coeff, wav_path], ["info"],
                 ["info", wav_path, wav_path]):
        p = run(c.cli, *args)
        if p.returncode != 2 or b"usage:" not in p.stderr or p.stdout:
            c.fail(f"usage {args}: {p.returncode} {p.stderr!r}")

    # The output may not be the input itself: the input would be gone once the output took
    # its place. Refused as a command line that cannot be carried out, nothing written.
    same = os.path.join(tmp, "same.wav")
    shutil.copy(wav_path, same)
    with open(same, "rb") as f:
        data = f.read()
    p = run(c.cli, "filter", good_coeff, same, same)
    with open(same, "rb") as f:
        if p.returncode != 2 or f.read() != data or b"same file" not in p.stderr:
            c.fail(f"filtering a file onto itself: {p.returncode} {p.stderr!r}")


def main():
    cli, coeff_folder, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    coeffs, warned = coefficient_files(coeff_folder)
    with tempfile.TemporaryDirectory() as tmp:
        checker = Checker(cli, coeffs, tmp, warned)
        if mode == "files":
            paths = sorted(os.path.join(d, n) for d, _, names in os.walk(sys.argv[4])
                           for n in names if n.lower().endswith(".wav"))
            for i, path in enumerate(paths):
                checker.check_file(path, i)
        elif mode == "generated":
            seed = int(os.environ.get("KESTRIN_WAVE_SEED", "20261222"))
            rng = random.Random(seed)
            print(f"seed {seed}")
            share, shares = 0, 1
            if len(sys.argv) > 5:
                k, shares = (int(v) for v in sys.argv[5].split("/"))
                share = k - 1
            folder = os.path.join(tmp, "generated")
            os.mkdir(folder)
            for i in range(int(sys.argv[4])):
                data = random_wave(rng)
                if i % shares != share:
                    continue
                path = os.path.join(folder, f"random-{i:03d}.wav")
                with open(path, "wb") as f:
                    f.write(data)
                checker.check_file(path, i)
        elif mode == "failures":
            check_failures(checker, coeff_folder)
        else:
            print(f"unknown mode {mode}")
            return 2
        for e in checker.errors:
            print("FAILED:", e)
        print(f"{checker.filtered} filtered, {checker.refused} refused, "
              f"{len(checker.errors)} failures")
        if mode in ("files", "generated") and (checker.filtered == 0 or checker.refused == 0):
            print("FAILED: expected both filtered and refused files")
            return 1
        if mode != "failures" and shutil.which("sox") and not checker.sox_checked:
            print("FAILED: no output was checked with sox")
            return 1
        return 1 if checker.errors else 0


if __name__ == "__main__":
    sys.exit(main())
