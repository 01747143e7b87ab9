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
        # Beyond what either reader takes: more channels than 8, wider samples than 32 bits.
        three = put("nine.wav", wave(9, 16, 4))
        bits24 = put("bits40.wav", wave(1, 40, 4))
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
            ("response: a folder", ["response", a_folder], a_folder,
             "cannot read: Is a directory", {}),
            ("stages: empty", ["stages", empty], empty, "holds no number", {}),
            ("response: words", ["response", words], words, "holds no number", {}),
            ("info: missing", ["info", missing_wav], missing_wav,
             "cannot open: No such file or directory", {}),
            ("info: a folder", ["info", a_folder], a_folder, "cannot read: Is a directory", {}),
            ("info: cut in the header", ["info", short], short, "ends inside its header", {}),
            ("info: no data chunk", ["info", no_data], no_data, '"data"', {}),
            ("info: nine channels", ["info", three], three, "9 channels", {}),
            ("info: 40 bits", ["info", bits24], bits24, "40-bit", {}),
            ("info: 4 bits", ["info", bits4], bits4, "4 bits", {}),
            ("info: no channels", ["info", no_channels], no_channels, "0 channels", {}),
            ("filter: missing coefficients", ["filter", missing, good, out], missing,
             "cannot open", {}),
            ("filter: empty coefficients", ["filter", empty, good, out], empty,
             "holds no number", {}),
            ("filter: missing input", ["filter", coeff, missing_wav, out], missing_wav,
             "cannot open", {}),
            ("filter: bad input", ["filter", coeff, three, out], three, "9 channels", {}),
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
             "9 channels", {}),
        ]
        # Standard output that cannot take the output, also when an early write failed and
        # nothing is left to flush at the end.
        for args in (["response", coeff], ["stages", coeff], ["info", good], ["check", coeff],
                     ["check", coeff, "--json"], ["convert", coeff], ["convert", coeff, "-"],
                     ["filter", coeff, good, "-"],
                     ["filter", coeff, good, os.path.join(tmp, "stats.wav"), "--stats"]):
            cases.append((f"{' '.join(args[:1] + args[2:])} into a full device", args,
                          "standard output", "cannot write: No space left on device",
                          {"stdout": "/dev/full"}))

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

        # Every verb that reads a file, for every way the system refuses it: the same step
        # words and the system's reason; "-" is standard input and named so.
        missing_out = os.path.join(tmp, "no-such-folder", "x")
        readers = [  # (what, arguments with FILE for the file that is read)
            ("response", ["response", "FILE"]), ("stages", ["stages", "FILE"]),
            ("check", ["check", "FILE"]), ("convert", ["convert", "FILE"]),
            ("info", ["info", "FILE"]), ("filter coefficients", ["filter", "FILE", good, out]),
            ("filter input", ["filter", coeff, "FILE", out]),
            ("filter -d coefficients", ["filter", "FILE", good, "-d", a_folder]),
        ]
        if os.path.exists(os.path.join(os.path.dirname(cli), "kestrin-cli-draw")):
            readers += [("draw --coeff", ["draw", "response", "-o", out + ".png", "--coeff",
                                          "FILE"]),
                        ("draw --wave", ["draw", "waves", "-o", out + ".png", "--wave", "FILE"])]
        for what, args in readers:
            for file, name, reason, stdin in (
                    (a_folder, a_folder, "cannot read: Is a directory", None),
                    (missing, missing, "cannot open: No such file or directory", None),
                    ("-", "standard input", "cannot read: Is a directory", a_folder)):
                fd = os.open(stdin, os.O_RDONLY) if stdin else subprocess.DEVNULL
                try:
                    p = run([cli] + [file if a == "FILE" else a for a in args], stdin=fd)
                finally:
                    if stdin:
                        os.close(fd)
                want = f"kestrin-cli: {name}: {reason}\n".encode()
                if p.returncode != 1 or p.stderr != want or p.stdout:
                    errors.append(f"{what} {file}: want {want!r}, got {p.returncode} "
                                  f"{p.stderr!r}")
        writers = [("filter", ["filter", coeff, good, missing_out + ".wav"]),
                   ("convert", ["convert", coeff, missing_out + ".txt"])]
        if os.path.exists(os.path.join(os.path.dirname(cli), "kestrin-cli-draw")):
            writers.append(("draw", ["draw", "response", "-o", missing_out + ".png"]))
        for what, args in writers:
            p = run([cli] + args)
            want = f"kestrin-cli: {args[-1]}: cannot write: No such file or directory\n"
            if p.returncode != 1 or p.stderr != want.encode():
                errors.append(f"{what} into a missing folder: want {want!r}, got "
                              f"{p.returncode} {p.stderr!r}")

        # Standard input once: not for both the coefficients and a wave.
        for args in (["filter", "-", "-", out],
                     ["draw", "waves", "-o", out + ".png", "--coeff", "-", "--wave", "-"]):
            if args[0] == "draw" and not os.path.exists(
                    os.path.join(os.path.dirname(cli), "kestrin-cli-draw")):
                continue
            p = run([cli] + args, stdin=subprocess.DEVNULL)
            if p.returncode != 2 or b"standard input cannot be both" not in p.stderr:
                errors.append(f"{args}: standard input twice: {p.returncode} {p.stderr!r}")
        # And read from standard input by every coefficient verb, as from the file.
        with open(coeff, "rb") as f:
            coeff_bytes = f.read()
        for verb in ("response", "stages", "check"):
            by_name = run([cli, verb, coeff])
            by_stdin = run([cli, verb, "-"], input=coeff_bytes)
            if by_stdin.returncode != by_name.returncode or by_stdin.stdout != by_name.stdout \
                    or not by_name.stdout or by_stdin.stderr:
                errors.append(f"{verb} -: {by_stdin.returncode} {by_stdin.stderr!r}")

        # What a message echoes is shown escaped: bytes that are not UTF-8, a byte-order
        # mark, CR and LF in a file name or an argument never reach the terminal raw.
        odd = os.path.join(os.fsencode(tmp), b"bad\xff\xef\xbb\xbf\r\n\xe2\x80\x8b.txt")
        shown = os.path.join(tmp, "bad\\xFF\\u{FEFF}\\r\\n\\u{200B}.txt").encode()
        for args in ([b"check", odd], [b"response", odd], [b"stages", odd], [b"info", odd],
                     [b"convert", odd], [b"filter", os.fsencode(coeff), odd, os.fsencode(out)]):
            p = subprocess.run([os.fsencode(cli)] + args, capture_output=True, check=False)
            want = b"kestrin-cli: " + shown + b": cannot open: No such file or directory\n"
            if p.returncode != 1 or p.stderr != want:
                errors.append(f"{args[0]!r} of an odd name: {p.returncode} {p.stderr!r}")
        for args, want in (([b"check", os.fsencode(coeff), b"--fs", b"\xef\xbb\xbf1"],
                            b"kestrin-cli: check: --fs: '\\u{FEFF}1' is not a positive number\n"),
                           ([b"fr\xc3\xb6b\xff\r"],
                            b"kestrin-cli: unknown verb 'fr\xc3\xb6b\\xFF\\r'\n")):
            p = subprocess.run([os.fsencode(cli)] + args, capture_output=True, check=False)
            if p.returncode != 2 or not p.stderr.startswith(want):
                errors.append(f"{args!r}: want {want!r} first, got {p.stderr!r}")
        with open(odd, "wb") as f:
            f.write(b"1 0 0 0 0\n")
        p = subprocess.run([os.fsencode(cli), "convert", "--from", "sos", odd],
                           capture_output=True, check=False)
        if p.returncode != 1 or not p.stderr.startswith(b"kestrin-cli: " + shown + b": ") or \
                p.stderr.count(b"\n") != 1:
            errors.append(f"convert of an odd name: {p.returncode} {p.stderr!r}")
        os.unlink(odd)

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
