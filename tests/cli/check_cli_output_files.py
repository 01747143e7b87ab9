"""kestrin-cli's output files from outside: filter's wave and draw's PNG, SVG and PDF on a real
full disk, onto a read-only file, under names that are not UTF-8, to an empty path, and under a
file-size limit that makes the kernel send SIGXFSZ. Every failure is one line
"kestrin-cli: ...", exit status 1; the old file stays as it was and nothing is left beside it.
Usage: check_cli_output_files.py KESTRIN_CLI SOURCE_DIR
Exits 77 (skipped) when it cannot mount a small tmpfs (not root)."""

import math
import os
import resource
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_check  # noqa: E402
import wave_oracle  # noqa: E402

SKIPPED = 77


def write_test_wave(path, frames):
    """frames of 16-bit stereo at 8000 Hz: a sine on the left, a ramp on the right."""
    wave_oracle.write_wave_file(path, 2, 2, 8000, [(int(8000 * math.sin(i / 9.0)), i % 300)
                                                   for i in range(frames)])


def read(path):
    """The file's bytes, or None when there is no file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def names(folder):
    return sorted(os.listdir(os.fsencode(folder)))


def main():
    cli, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    coeff = os.path.join(source, "examples", "coeff0.txt")
    usage = subprocess.run([cli, "--help"], capture_output=True, check=False).stdout
    formats = ["png", "svg", "pdf"] if b"kestrin-cli draw" in usage else []
    failures = []

    def expect(cond, what, proc=None):
        if not cond:
            extra = "" if proc is None else (f": status {proc.returncode}, "
                                            f"err {proc.stderr!r}")
            failures.append(what + extra)

    def expect_refused(p, ext, path, reason, what):
        """One error line naming path and ending in reason, for every kind exactly
        "kestrin-cli: PATH: cannot write: reason"."""
        line = p.stderr.decode(errors="replace")
        expect(p.returncode == 1 and line.count("\n") == 1 and
               line.endswith(f": {reason}\n") and path in line, f"{ext}: {what}", p)
        expect(line == f"kestrin-cli: {path}: cannot write: {reason}\n",
               f"{ext}: the one error format", p)

    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        write_test_wave(wav, 60000)

        def command(ext, out):
            """The command that writes out (bytes) as a file of that kind."""
            if ext == "wav":
                return [os.fsencode(cli), b"filter", os.fsencode(coeff), os.fsencode(wav), out]
            return [os.fsencode(cli), b"draw", b"response", b"-o", out, b"--coeff",
                    os.fsencode(coeff)]

        def run(ext, out, **kw):
            return subprocess.run(command(ext, out), capture_output=True, check=False, **kw)

        kinds = ["wav"] + formats
        signature = {"wav": b"RIFF", "png": b"\x89PNG", "svg": b"<?xml", "pdf": b"%PDF-"}

        # Names that are not UTF-8 reach the file system as they are, new and replaced.
        odd = os.path.join(os.fsencode(tmp), b"odd")
        os.mkdir(odd)
        for ext in kinds:
            path = os.path.join(odd, b"\xff\xfe-\xe9." + ext.encode())
            for _ in range(2):
                p = run(ext, path)
                expect(p.returncode == 0 and not p.stderr, f"{ext}: a non-UTF-8 name", p)
            expect((read(path) or b"").startswith(signature[ext]), f"{ext}: the file's contents")
        expect(names(odd) == sorted(b"\xff\xfe-\xe9." + e.encode() for e in kinds),
               f"non-UTF-8 names kept: {names(odd)}")

        # A read-only file is refused by both verbs alike, before anything is written.
        ro = os.path.join(tmp, "ro")
        os.mkdir(ro)
        for ext in kinds:
            path = cli_check.put_file(os.path.join(ro, "old." + ext), b"keep me", 0o444)
            expect_refused(run(ext, os.fsencode(path)), ext, path, "the file is read-only",
                           "a read-only file")
            expect(read(path) == b"keep me", f"{ext}: the read-only file is unchanged")
        expect(names(ro) == sorted(f"old.{e}".encode() for e in kinds),
               f"nothing beside the read-only files: {names(ro)}")

        # An empty output path: refused, and nothing written in the working folder.
        here = os.path.join(tmp, "here")
        os.mkdir(here)
        p = run("wav", b"", cwd=here)
        expect(p.returncode == 1 and p.stderr.count(b"\n") == 1 and
               p.stderr.endswith(b": the file name is empty\n"), "filter to an empty path", p)
        if formats:
            p = run("png", b"", cwd=here)
            expect(p.returncode == 2 and p.stderr.count(b"\n") == 1, "draw to an empty path", p)
        expect(names(here) == [], f"nothing in the working folder: {names(here)}")

        # The kernel's SIGXFSZ: the process ends by it, the old file stays, nothing is left.
        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

        limited = os.path.join(tmp, "limited")
        os.mkdir(limited)
        for ext in kinds:
            path = cli_check.put_file(os.path.join(limited, "out." + ext), b"old bytes")
            p = run(ext, os.fsencode(path), preexec_fn=small_files)
            expect(p.returncode == -signal.SIGXFSZ, f"{ext}: ended by SIGXFSZ", p)
            expect(read(path) == b"old bytes", f"{ext}: the old file after SIGXFSZ")
        expect(names(limited) == sorted(f"out.{e}".encode() for e in kinds),
               f"nothing left after SIGXFSZ: {names(limited)}")

        # A full disk, for real.
        disk = os.path.join(tmp, "disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
                          capture_output=True, check=False).returncode != 0:
            print("skipped: cannot mount a tmpfs (needs root)")
            return SKIPPED
        try:
            for ext in kinds:
                with open(os.path.join(disk, "out." + ext), "wb") as f:
                    f.write(b"old " + ext.encode())
            with open(os.path.join(disk, "filler"), "wb", buffering=0) as f:
                try:
                    while True:
                        f.write(b"f")
                except OSError:
                    pass
            for ext in kinds:
                path = os.path.join(disk, "out." + ext)
                expect_refused(run(ext, os.fsencode(path)), ext, path,
                               "No space left on device", "a full disk")
                expect(read(path) == b"old " + ext.encode(), f"{ext}: the old file on a full disk")
            expect(names(disk) == sorted([b"filler"] + [f"out.{e}".encode() for e in kinds]),
                   f"nothing left on the full disk: {names(disk)}")
        finally:
            subprocess.run(["umount", "-l", disk], check=False)

    for f in failures:
        print("FAILED:", f)
    print("all output file checks passed" if not failures else
          f"{len(failures)} output file checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
