"""kestrin-cli filter and info on the sound files the WAV reader turns down, made here by SoX
and by libsndfile's own sndfile-convert: 24- and 32-bit integer, float and double WAV, six
channels, FLAC, AIFF, RF64 and W64, mono, stereo and six-channel; each against the Python
oracle (sound_oracle.py: soundfile and the reference cascade), sample for sample; the output
options; pipes; the refusals; and memory that does not grow with a long input.

Usage: check_cli_sound.py KESTRIN_CLI COEFF_FOLDER [--part files|options|pipes|refusals|memory]
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import coeff_oracle  # noqa: E402
import sound_oracle  # noqa: E402

RATE = 8000
SECONDS = "0.06"  # 480 frames: enough for every stage's recursion, cheap for the oracle
# 32 MiB for the programs as they ship; a sanitized build is held to a multiple of it
# (KESTRIN_MEMORY_BAR_FACTOR, set by the test registration).
MEMORY_KIB = 32 * 1024 * int(os.environ.get("KESTRIN_MEMORY_BAR_FACTOR", "1"))


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, check=False,
                          timeout=120, **kw)


class Checker:
    def __init__(self, cli, coeff_folder, tmp):
        self.cli = cli
        self.tmp = tmp
        self.errors = []
        self.coeffs = []
        for name in ("butterworth-lowpass.txt", "elliptic-highpass-8.txt", "narrow-resonator.txt",
                     "two-sample-delay.txt"):
            path = os.path.join(coeff_folder, name)
            with open(path, "rb") as f:
                n, count, stages = coeff_oracle.read_coefficients(f.read())
            self.coeffs.append((path, count, stages))

    def fail(self, what):
        self.errors.append(what)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def sox(self, name, channels, options, kind="wav"):
        """A tone and noise made by SoX, loud enough that some filters clip it."""
        out = self.path(name)
        tones = ["sine", "300", "sine", "1200", "noise", "sine", "2500", "sine", "90",
                 "sine", "700"][:channels]
        made = run("sox", "-D", "-R", "-r", RATE, "-n", "-c", channels, *options, "-t", kind,
                   out, "synth", SECONDS, *tones, "vol", "0.95")
        if made.returncode != 0:
            self.fail(f"sox {name}: {made.stderr!r}")
        return out

    def convert(self, source, name, *options):
        out = self.path(name)
        made = run("sndfile-convert", *options, source, out)
        if made.returncode != 0:
            self.fail(f"sndfile-convert {name}: {made.stderr!r}{made.stdout!r}")
        return out

    def inputs(self):
        s24 = self.sox("s24.wav", 2, ["-b", "24"])
        six = self.sox("six24.wav", 6, ["-b", "24"])
        mono32 = self.sox("mono32.wav", 1, ["-b", "32"])
        f32 = self.sox("f32.wav", 2, ["-e", "floating-point", "-b", "32"])
        f64 = self.sox("f64.wav", 1, ["-e", "floating-point", "-b", "64"])
        flac = self.sox("s24.flac", 2, ["-b", "24"], "flac")
        flac16 = self.sox("m16.flac", 1, ["-b", "16"], "flac")
        aiff = self.sox("s24.aiff", 2, ["-b", "24"], "aiff")
        ulaw = self.sox("ulaw.wav", 1, ["-e", "mu-law"])
        return [s24, six, mono32, f32, f64, flac, flac16, aiff, ulaw,
                self.convert(s24, "s24.rf64", "-pcm24"),
                self.convert(f32, "f32.w64", "-float32"),
                self.convert(six, "six.flac", "-pcm24"),
                self.convert(mono32, "m32.aiff", "-pcm32"),
                self.convert(f32, "f32.aifc", "-float32")]

    def filter_and_check(self, label, src, coeff, extra, **oracle):
        path, count, stages = coeff
        ext = {"flac": "flac", "aiff": "aiff", "rf64": "rf64", "w64": "w64"}.get(
            oracle.get("container"), os.path.splitext(src)[1][1:])
        out = self.path("out." + ext)
        if os.path.exists(out):
            os.remove(out)
        p = run(self.cli, "filter", path, src, out, "--stats", *extra)
        if p.returncode != 0:
            self.fail(f"{label}: status {p.returncode}: {p.stderr!r}")
            return
        want, sub, stats = sound_oracle.expected(src, count, stages, **oracle)
        problem = sound_oracle.compare(out, want, sub)
        if problem:
            self.fail(f"{label}: {problem}")
        lines = dict(l.split("=", 1) for l in p.stdout.decode().splitlines())
        for key in ("clipped", "nan", "over"):
            if int(lines.get(key, -1)) != stats[key]:
                self.fail(f"{label}: {key}={lines.get(key)}, the oracle counts {stats[key]}")
        if int(lines.get("frames", -1)) != len(want):
            self.fail(f"{label}: frames={lines.get('frames')}")

    def check_files(self):
        for src in self.inputs():
            name = os.path.basename(src)
            info = run(self.cli, "info", src)
            if info.returncode != 0 or info.stdout.decode().splitlines() != \
                    sound_oracle.info_lines(src):
                self.fail(f"info {name}: {info.stdout!r} {info.stderr!r}, expected "
                          f"{sound_oracle.info_lines(src)}")
            for coeff in self.coeffs:
                self.filter_and_check(f"{name} {os.path.basename(coeff[0])}", src, coeff, [])

    def check_options(self):
        s24 = self.sox("o24.wav", 2, ["-b", "24"])
        f32 = self.sox("of32.wav", 2, ["-e", "floating-point", "-b", "32"])
        s16 = self.sox("o16.wav", 2, ["-b", "16"])
        coeff = self.coeffs[2]
        cases = [
            (s24, ["--sample-format", "pcm16"], {"sample_format": "pcm16"}),
            (s24, ["--sample-format", "pcm16", "--round"],
             {"sample_format": "pcm16", "mode": "round"}),
            (s24, ["--sample-format", "pcm16", "--dither"],
             {"sample_format": "pcm16", "mode": "dither"}),
            (s24, ["--sample-format", "pcm16", "--dither", "--dither-seed", "99"],
             {"sample_format": "pcm16", "mode": "dither", "seed": 99}),
            (s24, ["--zero-state"], {"zero_state": True}),
            (s24, ["--sample-format", "float"], {"sample_format": "float"}),
            (s24, ["--sample-format", "double", "--format", "w64"],
             {"sample_format": "double", "container": "w64"}),
            (s24, ["--sample-format", "pcm8"], {"sample_format": "pcm8"}),
            (f32, ["--format", "flac"], {"container": "flac"}),
            (f32, ["--sample-format", "pcm32", "--format", "aiff"],
             {"sample_format": "pcm32", "container": "aiff"}),
            (f32, ["--format", "rf64", "--zero-state"], {"container": "rf64", "zero_state": True}),
            # 16-bit WAV asked for an option: the same rules, through libsndfile.
            (s16, ["--round"], {"mode": "round"}),
            (s16, ["--zero-state", "--format", "flac"], {"zero_state": True, "container": "flac"}),
            (s16, ["--sample-format", "pcm24", "--dither"],
             {"sample_format": "pcm24", "mode": "dither"}),
        ]
        for src, extra, oracle in cases:
            self.filter_and_check(f"{os.path.basename(src)} {' '.join(extra)}", src, coeff,
                                  extra, **oracle)

    def check_pipes(self):
        coeff = self.coeffs[1]
        for src, fmt in ((self.sox("p24.flac", 2, ["-b", "24"], "flac"), []),
                         (self.sox("p24.wav", 6, ["-b", "24"]), []),
                         (self.sox("pf.wav", 2, ["-e", "floating-point", "-b", "32"]),
                          ["--format", "flac"]),
                         (self.sox("p.aiff", 1, ["-b", "24"], "aiff"), ["--format", "wav"])):
            name = os.path.basename(src)
            ref = self.path("ref-" + name)
            run(self.cli, "filter", coeff[0], src, ref, *fmt)
            with open(src, "rb") as f:
                p = run("bash", "-o", "pipefail", "-c",
                        f"cat | '{self.cli}' filter '{coeff[0]}' - - {' '.join(fmt)} | cat",
                        stdin=f)
            if p.returncode != 0:
                self.fail(f"{name} through pipes: {p.returncode} {p.stderr!r}")
                continue
            piped = self.path("piped-" + name + os.path.splitext(ref)[1])
            with open(piped, "wb") as f:
                f.write(p.stdout)
            a, _ = sound_oracle.read_units(ref)
            b, _ = sound_oracle.read_units(piped)
            if a.shape != b.shape or not (a == b).all():
                self.fail(f"{name}: the piped output's samples differ from the file's")
        # A header whose chunk list runs off the end (found by the fuzzer): refused from a
        # pipe as from the file, never read for ever.
        runs_off = os.path.join(os.path.dirname(__file__), "..", "fixtures", "fuzz",
                                "FuzzSoundFileReader",
                                "timeout-c99918a67a425d3a92f1e77307473d720066cd42")
        from_file = run(self.cli, "info", runs_off)
        with open(runs_off, "rb") as f:
            data = f.read()
        try:  # input= feeds it through a pipe
            piped = subprocess.run([self.cli, "info", "-"], input=data, capture_output=True,
                                   check=False, timeout=30)
        except subprocess.TimeoutExpired:
            piped = None
        want = from_file.stderr.decode().replace(runs_off, "standard input")
        if piped is None or piped.returncode != 1 or from_file.returncode != 1 or \
                piped.stderr.decode() != want:
            self.fail("a chunk list that runs off the end of a pipe: %s, expected status 1 and "
                      "%r" % ("no end in 30 s" if piped is None else
                              (piped.returncode, piped.stderr), want))
        # A container that needs its length before its data is refused on a pipe.
        p = run("bash", "-c", f"'{self.cli}' filter '{coeff[0]}' '{self.path('p24.wav')}' - "
                f"--format aiff | cat")
        if p.returncode != 0 or "cannot be written to a pipe" not in p.stderr.decode():
            self.fail(f"aiff to a pipe: {p.returncode} {p.stderr!r}")

    def check_refusals(self):
        coeff = self.coeffs[0][0]
        nine = self.sox("nine.wav", 9, ["-b", "24"]) if False else None
        made = run("sox", "-D", "-r", RATE, "-n", "-c", "9", "-b", "24", self.path("nine.wav"),
                   "synth", "0.01", "sine", "300")
        nine = self.path("nine.wav")
        garbage = self.path("garbage.bin")
        with open(garbage, "wb") as f:
            f.write(b"fLaC" + bytes(200))
        s24 = self.sox("r24.wav", 2, ["-b", "24"])
        out = self.path("refused.wav")
        cases = [
            (["filter", coeff, nine, out], 1, "9 channels are not supported"),
            (["info", nine], 1, "9 channels are not supported"),
            (["filter", coeff, garbage, out], 1, 'not a RIFF WAVE file (starts with "fLaC")'),
            (["info", garbage], 1, 'not a RIFF WAVE file (starts with "fLaC")'),
            (["filter", coeff, s24, out, "--format", "flac", "--sample-format", "float"], 2,
             "flac cannot hold 2 channels of float"),
            (["filter", coeff, s24, out, "--format", "mp3"], 2, "--format: 'mp3' is not one of"),
            (["filter", coeff, s24, out, "--sample-format", "pcm12"], 2, "is not one of"),
            (["filter", coeff, s24, out, "--round", "--dither"], 2, "exclude each other"),
            (["filter", coeff, s24, out, "--dither-seed", "x"], 2, "--dither-seed"),
        ]
        if made.returncode != 0:
            self.fail(f"sox nine channels: {made.stderr!r}")
        for args, status, fragment in cases:
            if os.path.exists(out):
                os.remove(out)
            p = run(self.cli, *args)
            err = p.stderr.decode()
            if p.returncode != status or fragment not in err or not err.startswith("kestrin-cli: "):
                self.fail(f"{' '.join(args[:1] + args[3:])}: {p.returncode} {err!r}, expected "
                          f"{status} and {fragment!r}")
            if os.path.exists(out):
                self.fail(f"{args}: a refusal wrote the output")

    def check_memory(self):
        """60 s of 24-bit stereo from a pipe into FLAC and into a WAV file, and from a file (the
        samples read as stored, on the threaded road) into a WAV file: peak memory."""
        coeff = self.coeffs[1][0]
        time_tool = shutil.which("time") or "/usr/bin/time"
        made = "sox -D -R -r 48000 -n -c 2 -b 24 -t wav {} synth 60 sine 440 sine 900"
        long_in = self.path("long-in.wav")
        p = run("bash", "-c", made.format(f"'{long_in}'"))
        if p.returncode != 0:
            self.fail(f"sox long-in.wav: {p.stderr[-400:]!r}")
            return
        runs = [(made.format("-") + " | ", "-", self.path("long.flac")),
                (made.format("-") + " | ", "-", self.path("long.wav")),
                ("", long_in, self.path("long-file.wav"))]
        for feed, src, out in runs:
            p = run("bash", "-o", "pipefail", "-c",
                    f"{feed}{time_tool} -f %M '{self.cli}' filter '{coeff}' '{src}' '{out}' "
                    f"--zero-state")
            if p.returncode != 0:
                self.fail(f"long input into {out}: {p.returncode} {p.stderr[-400:]!r}")
                continue
            kib = int(p.stderr.decode().strip().splitlines()[-1])
            if kib > MEMORY_KIB:
                self.fail(f"long input into {os.path.basename(out)}: {kib} KiB")
            frames = sound_oracle.soundfile.info(out).frames
            if frames != 48000 * 60:
                self.fail(f"long input into {os.path.basename(out)}: {frames} frames")


def main():
    args = sys.argv[1:]
    part = None
    if "--part" in args:
        i = args.index("--part")
        part = args[i + 1]
        del args[i:i + 2]
    cli, coeff_folder = args
    for tool in ("sox", "sndfile-convert"):
        if not shutil.which(tool):
            print(f"FAILED: {tool} is not installed (tools/bootstrap.sh installs it)")
            return 1
    with tempfile.TemporaryDirectory() as tmp:
        c = Checker(cli, coeff_folder, tmp)
        parts = {"files": c.check_files, "options": c.check_options, "pipes": c.check_pipes,
                 "refusals": c.check_refusals, "memory": c.check_memory}
        for name, check in parts.items():
            if part in (None, name):
                check()
        for e in c.errors:
            print("FAILED:", e)
        return 1 if c.errors else 0


if __name__ == "__main__":
    sys.exit(main())
