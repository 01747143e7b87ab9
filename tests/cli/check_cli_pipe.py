"""kestrin-cli reading through real pipes and from devices, and the formats it refuses.

Usage: check_cli_pipe.py [--part files:K/N | --part rest] KESTRIN_CLI COEFF_FILE FOLDER...

- Every .wav under the folders reads the same through a pipe (`cat FILE | kestrin-cli info
  /dev/stdin`, and `filter` from /dev/stdin) as from its path: the same output, the same
  status, the same error but for the input's name.
- Inputs that never end (/dev/zero, /dev/urandom, `yes`, `cat /dev/zero`, a header followed
  by chunks without end) end with one error line and status 1, and nothing written.
- SoX's files in other encodings, written to a file and to a pipe, are refused with their
  format named; its PCM files read the same from the pipe as from the file.

Every process runs under a generous timeout, so that a read that never ends fails the check
instead of hanging it.

--part files:K/N checks the K-th of N shares of the files (K from 1), --part rest the endless
inputs and SoX's files: the N shares and rest together are one run without --part, in
processes that can run side by side.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_check  # noqa: E402
import wave_oracle  # noqa: E402

LIMIT = 120  # seconds any one process may take before the check gives up on it


def run(args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, check=False,
                          timeout=LIMIT, **kw)


def run_fed_by(writer_args, args):
    """args with its standard input fed by the writer process through a real pipe."""
    writer = subprocess.Popen([str(a) for a in writer_args], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        return run(args, stdin=writer.stdout)
    finally:
        writer.stdout.close()  # an endless writer ends on its next write
        writer.wait(timeout=LIMIT)


def run_fed_endless(once, again, args):
    """args reading `once`, then `again` without end, from a pipe that a thread fills."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([str(a) for a in args], stdin=subprocess.PIPE, stdout=out,
                                stderr=err)

        def feed():
            try:
                proc.stdin.write(once)
                block = again * (65536 // len(again) + 1)
                while True:
                    proc.stdin.write(block)
            except (BrokenPipeError, ValueError, OSError):
                pass

        t = threading.Thread(target=feed, daemon=True)
        t.start()
        try:
            proc.wait(timeout=LIMIT)
        finally:
            proc.kill()
            t.join(timeout=LIMIT)
            try:
                proc.stdin.close()
            except OSError:
                pass
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, proc.returncode, out.read(), err.read())


class Checker:
    def __init__(self, cli, coeff, tmp):
        self.cli = cli
        self.coeff = coeff
        self.tmp = tmp
        self.errors = []
        self.files = 0

    def fail(self, what):
        self.errors.append(what)

    def one_line_error(self, proc, parts, what):
        problem = cli_check.one_line_error_problem(proc, parts)
        if problem:
            self.fail(f"{what}: {problem}")

    # ----- every file, from its path and through a pipe -----

    def same(self, path, from_path, from_pipe, what, outputs=None):
        piped_err = from_pipe.stderr.replace(b"/dev/stdin", os.fsencode(path))
        if outputs:  # a clip warning names the output
            piped_err = piped_err.replace(os.fsencode(outputs[1]), os.fsencode(outputs[0]))
        if (from_pipe.returncode, from_pipe.stdout, piped_err) != \
                (from_path.returncode, from_path.stdout, from_path.stderr):
            self.fail(f"{path}: {what} through a pipe differs: {from_pipe.returncode} "
                      f"{from_pipe.stdout!r} {from_pipe.stderr!r} instead of "
                      f"{from_path.returncode} {from_path.stdout!r} {from_path.stderr!r}")
            return False
        return True

    def check_file(self, path):
        self.files += 1
        self.same(path, run([self.cli, "info", path]),
                  run_fed_by(["cat", path], [self.cli, "info", "/dev/stdin"]), "info")

        out_path = os.path.join(self.tmp, "from-path.wav")
        out_pipe = os.path.join(self.tmp, "from-pipe.wav")
        for p in (out_path, out_pipe):
            if os.path.exists(p):
                os.remove(p)
        a = run([self.cli, "filter", self.coeff, path, out_path])
        b = run_fed_by(["cat", path], [self.cli, "filter", self.coeff, "/dev/stdin", out_pipe])
        if self.same(path, a, b, "filter", (out_path, out_pipe)) and a.returncode == 0:
            with open(out_path, "rb") as f, open(out_pipe, "rb") as g:
                if f.read() != g.read():
                    self.fail(f"{path}: filter through a pipe wrote other bytes")

    # ----- inputs without an end -----

    def check_endless(self):
        header = b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + \
            wave_oracle.chunk(b"fmt ",
                              wave_oracle.fmt_fields(wave_oracle.PCM, 1, 8000, 16000, 2, 16))
        info = [self.cli, "info", "/dev/stdin"]
        cases = [
            ("/dev/zero", run([self.cli, "info", "/dev/zero"]), "/dev/zero"),
            ("/dev/urandom", run([self.cli, "info", "/dev/urandom"]), "/dev/urandom"),
            ("yes |", run_fed_by(["yes"], info), "/dev/stdin"),
            ("cat /dev/zero |", run_fed_by(["cat", "/dev/zero"], info), "/dev/stdin"),
            ("a header, then empty chunks", run_fed_endless(header, b"LIST\0\0\0\0", info),
             "/dev/stdin"),
            ("a header, then 100-byte chunks",
             run_fed_endless(header, b"JUNK" + struct.pack("<I", 92) + bytes(92), info),
             "/dev/stdin"),
            ("a header, a 4 GiB chunk, then bytes",
             run_fed_endless(header + b"LIST" + struct.pack("<I", 0xFFFFFFF0), b"x" * 4096,
                             info), "/dev/stdin"),
        ]
        for what, proc, name in cases:
            self.one_line_error(proc, [name, 'no "data" chunk within the first',
                                       "not a regular file"], what)

        out = os.path.join(self.tmp, "never.wav")
        proc = run([self.cli, "filter", self.coeff, "/dev/zero", out])
        self.one_line_error(proc, ["/dev/zero"], "filter /dev/zero")
        if os.path.exists(out):
            self.fail("filter /dev/zero wrote its output")

    # ----- what SoX writes -----

    def check_sox(self):
        if not shutil.which("sox"):
            self.fail("sox is not installed (tools/bootstrap.sh installs it)")
            return
        # What the WAV reader turns down as not its own, libsndfile reads: described by info
        # ("sample_format=..."), from a file and from a pipe alike; IMA ADPCM only from a file
        # (from a pipe libsndfile does not take it, and the WAV reader's refusal stands).
        cases = [
            (["-e", "a-law"], "sample_format=alaw", None),
            (["-e", "mu-law"], "sample_format=ulaw", None),
            (["-e", "floating-point", "-b", "32"], "sample_format=float", None),
            (["-e", "floating-point", "-b", "64"], "sample_format=double", None),
            (["-e", "ima-adpcm"], "sample_format=ima-adpcm", "format 17 (IMA ADPCM) is not PCM"),
            (["-e", "ms-adpcm"], "sample_format=ms-adpcm", None),
            (["-e", "gsm-full-rate"], "sample_format=gsm610", None),
            (["-B", "-e", "signed-integer", "-b", "16"], "sample_format=pcm16", None),
            (["-c", "2", "-B", "-e", "unsigned-integer", "-b", "8"], "sample_format=pcm8", None),
            (["-e", "signed-integer", "-b", "24"], "sample_format=pcm24", None),
            (["-c", "4", "-e", "signed-integer", "-b", "16"], "channels=4", None),
            # PCM that the WAV reader reads.
            (["-e", "signed-integer", "-b", "16"], None, None),
            (["-c", "2", "-e", "unsigned-integer", "-b", "8"], None, None),
        ]
        for options, described, pipe_refusal in cases:
            what = "sox " + " ".join(options)
            path = os.path.join(self.tmp, "sox.wav")
            make = ["sox", "-D", "-r", "8000", "-n"] + (["-c", "1"] if "-c" not in options
                                                        else []) + options
            tone = ["synth", "0.1", "sine", "440", "vol", "0.5"]
            made = run(make + [path] + tone)
            if made.returncode != 0:
                self.fail(f"{what}: sox failed: {made.stderr!r}")
                continue
            from_file = run([self.cli, "info", path])
            from_pipe = run_fed_by(make + ["-t", "wav", "-"] + tone,
                                   [self.cli, "info", "/dev/stdin"])
            for proc, road, refusal in ((from_file, "", None), (from_pipe, " | ", pipe_refusal)):
                if refusal is not None:
                    self.one_line_error(proc, ["/dev/stdin", refusal], what + road)
                    continue
                text = proc.stdout.decode()
                if proc.returncode != 0 or (described is not None and
                                            described not in text.splitlines()) or \
                        (described is None and not text.startswith("channels=")):
                    self.fail(f"{what}{road}: info {proc.returncode} {text!r} "
                              f"{proc.stderr!r}, expected {described or 'the WAV fields'}")


def parse_part(args):
    """(what, k, n) from a leading --part option; ("all", 0, 1) without it."""
    if not args or args[0] != "--part":
        return ("all", 0, 1), args
    part_arg = args[1] if len(args) > 1 else ""
    if part_arg == "rest":
        return ("rest", 0, 1), args[2:]
    wrong = f"check_cli_pipe.py: --part {part_arg!r}: not files:K/N or rest"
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
    cli, coeff, folders = args[0], args[1], args[2:]
    with tempfile.TemporaryDirectory() as tmp:
        c = Checker(cli, coeff, tmp)
        index = 0
        for folder in folders:
            if not os.path.isdir(folder):
                c.fail(f"no folder {folder}")
                continue
            for d, _, names in sorted(os.walk(folder)):
                for n in sorted(names):
                    if n.lower().endswith(".wav"):
                        if part in ("all", "files") and index % shares == share:
                            c.check_file(os.path.join(d, n))
                        index += 1
        if part in ("all", "rest"):
            c.check_endless()
            c.check_sox()
        for e in c.errors:
            print("FAILED:", e)
        print(f"{c.files} files read through pipes, {len(c.errors)} failures")
        return 1 if c.errors or (part != "rest" and c.files == 0) else 0


if __name__ == "__main__":
    sys.exit(main())
