"""The view's picture, operation by operation, against the independent drawing of
picture_oracle.py: every coefficient fixture in the response chart and the table, the
settings that move the labels, and waves written here with Python's `wave` module.
Usage: check_picture.py KESTRIN_RECORD_PICTURE COEFF_FOLDER EXAMPLE_COEFF"""

import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picture_oracle  # noqa: E402
import wave_oracle  # noqa: E402


def make_waves(folder):
    def sine(n, amp, period, phase=0.0):
        return [int(amp * math.sin(2 * math.pi * (i + phase) / period)) for i in range(n)]

    waves = {}
    specs = {
        "s16-mono-22050-sine.wav": (1, 2, 22050, [(v,) for v in sine(2205, 12000, 37)]),
        "s16-stereo-44100.wav": (2, 2, 44100, list(zip(sine(1500, 9000, 50),
                                                        sine(1500, 30000, 20)))),
        "s16-mono-8000-square.wav": (1, 2, 8000, [(32767 if (i // 25) % 2 else -32767,)
                                                   for i in range(2000)]),
        "s16-mono-8000-100-frames.wav": (1, 2, 8000, [(v,) for v in sine(100, 20000, 30)]),
        "s16-mono-8000-empty.wav": (1, 2, 8000, []),
        "u8-mono-8000.wav": (1, 1, 8000, [(v,) for v in sine(1001, 127, 40)]),
        "u8-stereo-22050.wav": (2, 1, 22050, list(zip(sine(700, 100, 33), sine(700, -128, 9)))),
    }
    for name, (ch, width, rate, frames) in specs.items():
        path = os.path.join(folder, name)
        wave_oracle.write_wave_file(path, ch, width, rate, frames)
        waves[name] = path
    return waves


def run(tool, mode, coeff, wave_path, fs, grange, goffset, page=False):
    def arg(v):
        return "-" if v is None else (v if isinstance(v, str) else repr(v))

    args = [tool, str(mode), arg(coeff), arg(wave_path), arg(fs), arg(grange), arg(goffset)]
    if page:
        args.append("page")
    return subprocess.run(args, capture_output=True, check=False)


def compare(name, proc, want):
    if proc.returncode != 0:
        return [f"{name}: exit status {proc.returncode}: {proc.stderr.decode(errors='replace')}"]
    got = proc.stdout.decode("utf-8").splitlines()
    for i, (g, w) in enumerate(zip(got, want)):
        if g != w:
            return [f"{name}: operation {i}: got {g!r}, want {w!r}"]
    if len(got) != len(want):
        return [f"{name}: {len(got)} operations, want {len(want)}"]
    return []


def main():
    tool, coeff_folder, example = sys.argv[1], sys.argv[2], sys.argv[3]
    cases = []  # (name, mode, coeff, wave, fs, range, offset)
    for name in sorted(os.listdir(coeff_folder)):
        path = os.path.join(coeff_folder, name)
        for mode in (0, 1):
            cases.append((f"{name} mode {mode}", mode, path, None, None, None, None))
    settings = [
        ("fs 8000", 8000.0, None, None), ("fs 44100", 44100.0, None, None),
        ("fs 0", 0.0, None, None), ("fs 1e-300", 1e-300, None, None),
        ("fs -22050", -22050.0, None, None), ("fs 1e300", 1e300, None, None),
        ("range 50", None, 50.0, None), ("offset 10", None, None, 10.0),
        ("offset -20.25", None, None, -20.25), ("range 0", None, 0.0, None),
        ("range -100", None, -100.0, None), ("range 3 offset 1", None, 3.0, 1.0),
    ]
    for label, fs, grange, goffset in settings:
        cases.append((f"example, {label}", 0, example, None, fs, grange, goffset))
    cases.append(("no coefficients: the introduction", 0, None, None, None, None, None))
    cases.append(("no wave: the hint", 2, example, None, None, None, None))
    cases.append(("display mode 5 is the wave display", 5, example, None, None, None, None))

    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        waves = make_waves(tmp)
        resonator = os.path.join(coeff_folder, "narrow-resonator.txt")
        elliptic = os.path.join(coeff_folder, "elliptic-highpass-8.txt")
        for wname, wpath in sorted(waves.items()):
            for coeff in (example, resonator, elliptic):
                cases.append((f"{wname} through {os.path.basename(coeff)}", 2, coeff, wpath, None,
                              None, None))
            cases.append((f"{wname}, response at its rate", 0, example, wpath, None, None, None))
        cases.append(("wave, then fs 0", 2, example, waves["u8-mono-8000.wav"], 0.0, None, None))
        cases.append(("wave, no coefficients", 2, None, waves["u8-mono-8000.wav"], None, None,
                      None))

        for name, mode, coeff, wpath, fs, grange, goffset in cases:
            want = picture_oracle.picture(mode, coeff, wpath, fs, grange, goffset)
            failures += compare(name, run(tool, mode, coeff, wpath, fs, grange, goffset), want)

        # The print page around the same pictures.
        for name, mode, coeff, wpath in [("page: response", 0, example, None),
                                         ("page: waves", 2, example, waves["u8-mono-8000.wav"]),
                                         ("page: introduction", 0, None, None)]:
            inner = picture_oracle.picture(mode, coeff, wpath, None, None, None, first_handle=3)
            want = picture_oracle.print_page(inner, (16, 0, "System"))
            failures += compare(name, run(tool, mode, coeff, wpath, None, None, None, True), want)

    for f in failures:
        print("FAILED:", f)
    print(f"{len(cases) + 3 - len(failures)} of {len(cases) + 3} pictures agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
