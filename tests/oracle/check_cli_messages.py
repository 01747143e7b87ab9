"""Every failure message of kestrin-cli's verbs (draw aside) has one shape:
"kestrin-cli: FILE: reason", one line on standard error, nothing on standard output, status 1.
Usage errors are "kestrin-cli: message" and the usage, status 2.

Usage: check_cli_messages.py KESTRIN_CLI SOURCE_DIR
"""

import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_check  # noqa: E402
import wave_oracle  # noqa: E402


def run(args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, check=False, **kw)


def wave(channels, bits, frames, fmt_size=16):
    width = max(bits // 8, 1)
    fmt = wave_oracle.fmt_fields(wave_oracle.PCM, channels, 8000, 8000 * channels * width,
                                 channels * width, bits) + bytes(fmt_size - 16)
    return wave_oracle.chunk(b"RIFF", b"WAVE" + wave_oracle.chunk(b"fmt ", fmt) +
                             wave_oracle.chunk(b"data", bytes(frames * channels * width)))


def main():
    cli, source = sys.argv[1], sys.argv[2]
    errors = []
    with tempfile.TemporaryDirectory() as tmp:
        def put(name, data, mode=None):
            return cli_check.put_file(os.path.join(tmp, name), data, mode)

        coeff = os.path.join(source, "examples", "coeff0.txt")
        good = put("good.wav", wave(2, 16, 500))
        missing = os.path.join(tmp, "missing.txt")
        missing_wav = os.path.join(tmp, "missing.wav")
        empty = put("empty.txt", b"")
        words = put("words.txt", b"no numbers here\n")
        short = put("short.wav", b"RIFF\x04\x00\x00\x00WAVE")
        no_data = put("no-data.wav", wave(1, 16, 0)[:36] + b"LIST\x02\x00\x00\x00ab")
        three = put("three.wav", wave(3, 16, 4))
        bits24 = put("bits24.wav", wave(1, 24, 4))
        bits4 = put("bits4.wav", wave(1, 4, 4))
        no_channels = put("no-channels.wav", wave(0, 16, 4))
        read_only = put("read-only.wav", b"kept\n", stat.S_IRUSR)
        a_folder = os.path.join(tmp, "folder")
        os.mkdir(a_folder)
        no_folder_out = os.path.join(tmp, "no-such-folder", "out.wav")
        out = os.path.join(tmp, "out.wav")
        special = put("name: with, 'quotes' and spaces.wav", wave(1, 8, 3))

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))

        # (what, arguments, FILE the message must name, what its reason must hold, options)
        cases = [
            ("response: missing", ["response", missing], missing,
             "cannot open: No such file or directory", {}),
            ("stages: missing", ["stages", missing], missing,
             "cannot open: No such file or directory", {}),
            ("response: a folder", ["response", a_folder], a_folder, "Is a directory", {}),
            ("stages: empty", ["stages", empty], empty, "holds no number", {}),
            ("response: words", ["response", words], words, "holds no number", {}),
            ("info: missing", ["info", missing_wav], missing_wav,
             "cannot open: No such file or directory", {}),
            ("info: a folder", ["info", a_folder], a_folder, "read error: Is a directory", {}),
            ("info: cut in the header", ["info", short], short, "ends inside its header", {}),
            ("info: no data chunk", ["info", no_data], no_data, '"data"', {}),
            ("info: three channels", ["info", three], three, "3 channels", {}),
            ("info: 24 bits", ["info", bits24], bits24, "24-bit", {}),
            ("info: 4 bits", ["info", bits4], bits4, "4 bits", {}),
            ("info: no channels", ["info", no_channels], no_channels, "0 channels", {}),
            ("filter: missing coefficients", ["filter", missing, good, out], missing,
             "cannot open", {}),
            ("filter: empty coefficients", ["filter", empty, good, out], empty,
             "holds no number", {}),
            ("filter: missing input", ["filter", coeff, missing_wav, out], missing_wav,
             "cannot open", {}),
            ("filter: bad input", ["filter", coeff, three, out], three, "3 channels", {}),
            ("filter: read-only output", ["filter", coeff, good, read_only], read_only,
             "cannot write: the file is read-only", {}),
            ("filter: output is a folder", ["filter", coeff, good, a_folder], a_folder,
             "cannot write: Is a directory", {}),
            ("filter: output folder missing", ["filter", coeff, good, no_folder_out],
             no_folder_out, "cannot write", {}),
            ("filter: full device", ["filter", coeff, good, "/dev/full"], "/dev/full",
             "cannot write: No space left on device", {}),
            ("filter: disk full half-way", ["filter", coeff, good, out], out, "cannot write",
             {"preexec_fn": small_files}),
            ("filter: a name with colons and quotes", ["filter", coeff, special, a_folder],
             a_folder, "Is a directory", {}),
            ("info: a name with colons and quotes", ["info", special + "x"], special + "x",
             "cannot open", {}),
            ("filter -d: missing folder", ["filter", coeff, good, "-d", no_folder_out],
             no_folder_out, "No such file or directory", {}),
            ("filter -d: a file for the folder", ["filter", coeff, good, "-d", good], good,
             "not a folder", {}),
            ("filter -d: bad input", ["filter", coeff, three, "-d", a_folder], three,
             "3 channels", {}),
        ]
        # Standard output that cannot take the output, also when an early write failed and
        # nothing is left to flush at the end.
        for verb, arg in (("response", coeff), ("stages", coeff), ("info", good)):
            cases.append((f"{verb} into a full device", [verb, arg], "standard output",
                          "write error: No space left on device", {"stdout": "/dev/full"}))

        for what, args, file, fragment, opts in cases:
            kw = dict(opts)
            sink = kw.pop("stdout", None)
            if sink:
                with open(sink, "wb") as f:
                    p = subprocess.run([cli, *args], stdout=f, stderr=subprocess.PIPE,
                                       check=False, **kw)
            else:
                p = run([cli, *args], **kw)
            err = p.stderr.decode("utf-8", "replace")
            head = f"kestrin-cli: {file}: "
            reason = err[len(head):].rstrip("\n") if err.startswith(head) else None
            if p.returncode != 1 or (p.stdout or b"") or err.count("\n") != 1 or \
                    not err.endswith("\n") or reason is None:
                errors.append(f"{what}: expected one line '{head}...' and status 1, got "
                              f"{p.returncode} {err!r}")
                continue
            if fragment not in reason:
                errors.append(f"{what}: reason {reason!r} lacks {fragment!r}")
            if file in reason or "'" + os.path.basename(file) in reason:
                errors.append(f"{what}: the reason names the file again: {reason!r}")

        # Nothing was written by any of them.
        with open(read_only, "rb") as f:
            if f.read() != b"kept\n":
                errors.append("the read-only output changed")
        for leftover in (out, no_folder_out):
            if os.path.exists(leftover):
                errors.append(f"{leftover} was created by a failing command")
        if [n for n in os.listdir(tmp) if n.startswith(".")]:
            errors.append("a failed write left a file behind")

        # Usage errors: "kestrin-cli: message", then the usage; status 2.
        usage_cases = [[], ["frobnicate"], ["response"], ["stages", coeff, coeff], ["info"],
                       ["info", good, good], ["filter"], ["filter", coeff, good],
                       ["filter", coeff, good, out, out], ["filter", coeff, good, out, "-x"],
                       ["filter", coeff, good, out, "-j", "2"]]
        for args in usage_cases:
            p = run([cli, *args])
            err = p.stderr.decode("utf-8", "replace").splitlines()
            if p.returncode != 2 or p.stdout or len(err) < 2 or \
                    not err[0].startswith("kestrin-cli: ") or \
                    not err[1].startswith("usage: kestrin-cli "):
                errors.append(f"usage {args}: status {p.returncode}, err {err}")
        if os.path.exists(out):
            errors.append("a usage error wrote the output")

        # And success is silent.
        p = run([cli, "filter", coeff, good, out])
        if p.returncode != 0 or p.stderr or p.stdout or not os.path.exists(out):
            errors.append(f"a good filter run: {p.returncode} {p.stderr!r}")
    shutil.rmtree(tmp, ignore_errors=True)

    for e in errors:
        print("FAILED:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
