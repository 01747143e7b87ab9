"""check, response, filter and draw on coefficient files of other tools' formats and on
cascades of more than eight sections, against independent oracles: the cookbook computed
with mpmath (cookbook_oracle.py) rounded once to float32, the response and the filter
written from their definitions (coeff_oracle.py, wave_oracle.py, sound_oracle.py), and
scipy's sosfilt started as Kestrin starts (the first two outputs of every section 0, the
recursion from the third sample on, the clip after the last section).
Usage: check_cli_verb_formats.py KESTRIN_CLI SOURCE_DIR"""

import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave
from fractions import Fraction

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import biquad_oracle as bo  # noqa: E402
import coeff_oracle  # noqa: E402
import cookbook_oracle as co  # noqa: E402
import sound_oracle  # noqa: E402
import wave_oracle  # noqa: E402

failures = []


def expect(ok, what, proc=None):
    if not ok:
        if proc is not None:
            what += f" (exit {proc.returncode}, stderr {proc.stderr!r})"
        failures.append(what)


def run(cli, *args):
    return subprocess.run([cli, *[str(a) for a in args]], capture_output=True, text=True,
                          check=False)


def autoeq_oracle(path, fs):
    """The sections of an AutoEQ profile (Preamp and ON filters), each value the float32
    nearest to the cookbook's exact value."""
    preamp = None
    sections = []
    with open(path) as fh:
        for line in fh:
            m = re.match(r"Preamp: (\S+) dB", line)
            if m:
                preamp = m.group(1)
                continue
            m = re.match(r"Filter \d+: ON (\w+) Fc (\S+) Hz Gain (\S+) dB Q (\S+)", line)
            if m:
                t, fc, gain, q = m.groups()
                sections.append(co.peq_filter(fs, t, fc, gain=gain, q=q))
    if preamp is not None:
        sections = co.with_preamp(sections, preamp)
    return [[co.float32(v) for v in s] for s in sections]


def same_double(text, want):
    if math.isnan(want):
        return text == "nan"
    return struct.pack("<d", float(text)) == struct.pack("<d", want)


def response_matches(proc, stages):
    gains, phases = coeff_oracle.response(len(stages), stages)
    lines = proc.stdout.splitlines()
    if len(lines) != 360:
        return False
    for j, line in enumerate(lines):
        fields = line.split(" ")
        if fields[0] != str(j) or not same_double(fields[1], gains[j]) or \
                not same_double(fields[2], phases[j]):
            return False
    return True


def kestrin_start_sosfilt(stages, x, limit):
    """scipy's sosfilt, one section at a time, started as Kestrin starts each section: the
    first two outputs 0, then the recursion from the third sample with x[0], x[1] as the
    input history and zero output history; one clip after the last section."""
    y = np.asarray(x, dtype=float)
    for a0, a1, a2, b1, b2 in stages:
        b, a = [a0, a1, a2], [1.0, b1, b2]
        zi = signal.lfiltic(b, a, [0.0, 0.0], [y[1], y[0]])
        rest = signal.sosfilt(np.array([[a0, a1, a2, 1.0, b1, b2]]), y[2:], zi=zi[None, :])[0]
        y = np.concatenate([[0.0, 0.0], rest])
    return np.clip(y, -limit, limit)


def write_wave16(path, frames, channels=2, rate=48000):
    rng = np.random.default_rng(20)
    # A loud, short test signal: enough to clip a boosting cascade now and then.
    samples = (rng.uniform(-1, 1, (frames, channels)) * 30000).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())
    with open(path, "rb") as fh:
        return fh.read()


def write_wave24(path, frames, rate=48000):
    rng = np.random.default_rng(24)
    ints = (rng.uniform(-1, 1, frames) * 6000000).astype(np.int32)
    raw = b"".join(struct.pack("<i", int(v))[:3] for v in ints)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(rate)
        w.writeframes(raw)


def noise_frames(channels, width, frames, seed):
    """Frames of full-range noise as wave_oracle writes them (8-bit centred on 0)."""
    rng = np.random.default_rng(seed)
    top = 127 if width == 1 else 32767
    return [tuple(int(v) for v in rng.integers(-top, top + 1, channels))
            for _ in range(frames)]


def check_autoeq(cli, src, tmp, draw):
    """The ten-filter AutoEQ profile at 48 kHz through every verb."""
    path = os.path.join(src, "tests", "fixtures", "coeff", "autoeq-10-filters.txt")
    stages = autoeq_oracle(path, 48000)
    expect(len(stages) == 10, f"the oracle reads {len(stages)} filters")

    p = run(cli, "check", "--fs", "48000", "--json", path)
    expect(p.returncode == 0, "check of the AutoEQ profile", p)
    if p.returncode == 0:
        report = json.loads(p.stdout)
        expect(report["fs"] == 48000 and len(report["stages"]) == 10,
               f"check: fs {report['fs']}, {len(report['stages'])} stages")
        for i, (st, want) in enumerate(zip(report["stages"], stages)):
            expect(st["a"] == want[0:3] and st["b"] == want[3:5],
                   f"check: stage {i + 1}: {st['a']} {st['b']} != {want}")
            poles = sorted(np.roots([1.0, want[3], want[4]]), key=lambda z: (z.imag, z.real))
            got = sorted((complex(r["re"], r["im"]) for r in st["poles"]),
                         key=lambda z: (z.imag, z.real))
            expect(len(got) == 2 and all(abs(g - w) < 1e-9 for g, w in zip(got, poles)),
                   f"check: stage {i + 1} poles {got} vs numpy {poles}")
            expect(st["stability"] == "stable", f"check: stage {i + 1} {st['stability']}")

    p = run(cli, "response", "--fs", "48000", path)
    expect(p.returncode == 0 and response_matches(p, stages),
           "response of the AutoEQ profile: 360 points of all ten sections", p)

    # filter: the WAV road, against the definition bit for bit and scipy within rounding.
    wav = os.path.join(tmp, "in16.wav")
    data = write_wave16(wav, 3000)
    out = os.path.join(tmp, "out16.wav")
    p = run(cli, "filter", "--fs", "48000", path, wav, out)
    expect(p.returncode == 0, "filter --fs 48000 of the AutoEQ profile", p)
    written = open(out, "rb").read() if p.returncode == 0 else b""
    expect(written == wave_oracle.filter_file(data, 10, stages),
           "filter: the written wave is not the oracle's (ten sections, clip after the last)")
    if written:
        got = np.frombuffer(written[44:], dtype="<i2").reshape(-1, 2)
        x = np.frombuffer(data[44:], dtype="<i2").reshape(-1, 2)
        for c in range(2):
            want = np.trunc(kestrin_start_sosfilt(stages, x[:, c].astype(float), 32767.0))
            expect(np.max(np.abs(got[:, c] - want)) <= 1,
                   f"filter: channel {c} differs from scipy's sosfilt by "
                   f"{np.max(np.abs(got[:, c] - want))}")

    # convert, then filter the converted file: the same bytes, whether the format is named,
    # recognised, or the sections are written as CMSIS's array.
    for to, from_ in (("sos", None), ("sos", "sos"), ("cmsis", "cmsis"), ("camilladsp", None)):
        k = run(cli, "convert", "--fs", "48000", "--to", to, path)
        expect(k.returncode == 0, f"convert --to {to}", k)
        conv = os.path.join(tmp, f"converted.{to}")
        with open(conv, "w") as fh:
            fh.write(k.stdout)
        out2 = os.path.join(tmp, f"out16-{to}.wav")
        args = ["filter", conv, wav, out2] + (["--from", from_] if from_ else [])
        p = run(cli, *args)
        expect(p.returncode == 0 and open(out2, "rb").read() == written,
               f"convert --to {to} then filter {'--from ' + from_ if from_ else ''}: "
               "not the bytes of filter --fs on the profile", p)

    # libsndfile's road (24 bits): all ten sections, against its own oracle.
    wav24 = os.path.join(tmp, "in24.wav")
    write_wave24(wav24, 1500)
    out24 = os.path.join(tmp, "out24.wav")
    p = run(cli, "filter", "--fs", "48000", path, wav24, out24)
    expect(p.returncode == 0, "filter of a 24-bit wave", p)
    if p.returncode == 0:
        want, sub, _ = sound_oracle.expected(wav24, 10, stages)
        problem = sound_oracle.compare(out24, want, sub)
        expect(problem is None, f"filter of a 24-bit wave: {problem}")

    if draw:
        check_draw(cli, tmp, path)


def check_draw(cli, tmp, path):
    """draw of ten sections: the analysis views of all ten (the same picture as of the
    converted sos file, another than of the first eight); the window's displays, which show
    eight, all the same one line."""
    k = run(cli, "convert", "--fs", "48000", "--to", "sos", path)
    rows = [line for line in k.stdout.splitlines() if line and not line.startswith("#")]
    ten = os.path.join(tmp, "ten.sos")
    eight = os.path.join(tmp, "eight.sos")
    for name, kept in ((ten, rows), (eight, rows[:8])):
        with open(name, "w") as fh:
            fh.write("\n".join(kept) + "\n")

    def picture(mode, coeff, *extra):
        png = os.path.join(tmp, f"draw-{mode}-{os.path.basename(coeff)}-{len(extra)}.png")
        p = run(cli, "draw", mode, "--coeff", coeff, "--fs", "48000", *extra, "-o", png)
        expect(p.returncode == 0, f"draw {mode} {os.path.basename(coeff)}", p)
        return open(png, "rb").read() if p.returncode == 0 else b""

    for mode in ("freqz", "poles", "impulse", "step"):
        whole = picture(mode, path)
        expect(whole and whole == picture(mode, ten, "--from", "sos"),
               f"draw {mode}: the profile and its ten sos rows give different pictures")
        expect(whole != picture(mode, eight), f"draw {mode}: ten sections drawn as eight")
    lines = [picture(mode, path) for mode in ("response", "coefficients", "waves")]
    expect(lines[0] and lines[0] == lines[1] == lines[2],
           "draw response, coefficients and waves of ten sections: not the same one line")
    expect(lines[0] != picture("response", eight), "draw response: ten drawn as eight")
    # Eight sections of another format set the window's state as a Kestrin file of them.
    k = run(cli, "convert", "--from", "sos", eight)
    kestrin = os.path.join(tmp, "eight.txt")
    with open(kestrin, "w") as fh:
        fh.write(k.stdout)
    for mode in ("response", "coefficients"):
        expect(picture(mode, eight) == picture(mode, kestrin),
               f"draw {mode} of eight sos rows is not the picture of their Kestrin file")


def sos_literal(tmp):
    """A numpy literal of a 24th-order Butterworth band-pass (12 sections) and its float32
    sections in Kestrin's order."""
    sos = signal.butter(12, [0.1, 0.3], btype="bandpass", output="sos")
    rows = ",\n    ".join("[" + ", ".join(repr(float(v)) for v in r) + "]" for r in sos)
    path = os.path.join(tmp, "band.py")
    with open(path, "w") as fh:
        fh.write(f"import numpy as np\nsos = np.array([\n    {rows}])\n")
    stages = [[bo.nearest_float32(Fraction(repr(float(r[i]))) / Fraction(repr(float(r[3]))))
               for i in (0, 1, 2, 4, 5)] for r in sos]
    return path, stages


def check_longer_literal(cli, tmp):
    path, stages = sos_literal(tmp)
    expect(len(stages) == 12, "twelve sections")
    for bits in (8, 16):
        wav = os.path.join(tmp, f"lit{bits}.wav")
        wave_oracle.write_wave_file(wav, 1, bits // 8, 8000, noise_frames(1, bits // 8, 1200, bits))
        data = open(wav, "rb").read()
        want = wave_oracle.filter_file(data, 12, stages)
        for extra in ([], ["--from", "sos-literal"]):
            out = os.path.join(tmp, f"lit{bits}-out.wav")
            p = run(cli, "filter", path, wav, out, *extra)
            expect(p.returncode == 0 and open(out, "rb").read() == want,
                   f"filter of twelve sections of a numpy literal, {bits} bits {extra}", p)
    p = run(cli, "response", path)
    expect(p.returncode == 0 and response_matches(p, stages), "response of twelve sections", p)


def check_refusals(cli, src, tmp, draw):
    fixtures = os.path.join(src, "tests", "fixtures", "coeff")
    autoeq = os.path.join(fixtures, "autoeq-10-filters.txt")
    wav = os.path.join(tmp, "short.wav")
    wave_oracle.write_wave_file(wav, 1, 2, 8000, noise_frames(1, 2, 100, 1))
    out = os.path.join(tmp, "refused.wav")
    # (what, arguments, exit status, what standard error must hold)
    teensy = os.path.join(fixtures, "teensy-biquad.h")
    cases = [
        ("check without --fs", ["check", autoeq], 2, ["--fs", autoeq]),
        ("response without --fs", ["response", autoeq], 2, ["--fs", autoeq]),
        ("filter without --fs", ["filter", autoeq, wav, out], 2, ["--fs", autoeq]),
        ("check of bare C rows", ["check", teensy], 1, ["--from cmsis", "--from c-biquad"]),
        ("response of bare C rows", ["response", teensy], 1,
         ["--from cmsis", "--from c-biquad"]),
        ("filter of bare C rows", ["filter", teensy, wav, out], 1,
         ["--from cmsis", "--from c-biquad"]),
        ("an unknown --from", ["response", "--from", "wav", autoeq], 2, ["'wav'", "c-biquad"]),
        ("--fs twice", ["filter", "--fs", "1", "--fs", "2", autoeq, wav, out], 2,
         ["given twice"]),
    ]
    if draw:
        cases.append(("draw without --fs", ["draw", "freqz", "--coeff", autoeq, "-o",
                                            os.path.join(tmp, "x.png")], 2, ["--fs", autoeq]))
    for what, args, rc, parts in cases:
        if os.path.exists(out):
            os.remove(out)
        p = run(cli, *args)
        expect(p.returncode == rc and not p.stdout and all(s in p.stderr for s in parts)
               and not os.path.exists(out), what, p)
    # Named, the same rows are used.
    p = run(cli, "check", "--from", "c-biquad", "--json", teensy)
    expect(p.returncode in (0, 3) and json.loads(p.stdout or "{}").get("stages"),
           "check --from c-biquad of the C rows", p)


def check_rate_warnings(cli, tmp):
    """A file's own rate is used, and a different --fs is warned of, on every verb."""
    yml = os.path.join(tmp, "rate.yml")
    with open(yml, "w") as fh:
        fh.write("devices:\n  samplerate: 48000\nfilters:\n  pk:\n    type: Biquad\n"
                 "    parameters: {type: Peaking, freq: 1000, gain: 3, q: 1}\n"
                 "pipeline:\n  - {type: Filter, channel: 0, names: [pk]}\n")
    sox = os.path.join(tmp, "rate.sox")
    with open(sox, "w") as fh:
        fh.write("sox -r 44100 in.wav out.wav equalizer 1k 2q -4.5 bass 6\n")
    peak = [[co.float32(v) for v in co.second_order("peak", co.exact("48000"),
                                                    co.exact("1000"), co.exact("3"), "q",
                                                    co.exact("1"))]]
    sox_stages = [[co.float32(v) for v in co.sox_effect("44100", n, a)]
                  for n, a in (("equalizer", ["1k", "2q", "-4.5"]), ("bass", ["6"]))]
    wav = os.path.join(tmp, "rate.wav")
    wave_oracle.write_wave_file(wav, 2, 2, 44100, noise_frames(2, 2, 200, 2))
    data = open(wav, "rb").read()
    out = os.path.join(tmp, "rate-out.wav")
    for path, fs, warning, stages in (
            (yml, "44100", "warning: the file's samplerate 48000 Hz is used, not 44100 Hz",
             peak),
            (sox, "48000", "warning: the command line's rate -r 44100 Hz is used, not "
             "48000 Hz", sox_stages)):
        for verb in (["response", "--fs", fs, path], ["check", "--fs", fs, path],
                     ["filter", "--fs", fs, path, wav, out]):
            p = run(cli, *verb)
            expect(p.returncode == 0 and f"kestrin-cli: {path}: {warning}\n" in p.stderr,
                   f"{verb[0]} of {os.path.basename(path)} with another --fs: the warning", p)
            if verb[0] == "response":
                expect(response_matches(p, stages), f"response of {path} at the file's rate")
            if verb[0] == "filter":
                expect(open(out, "rb").read() == wave_oracle.filter_file(
                    data, len(stages), stages), f"filter of {path} at the file's rate")
        p = run(cli, "check", "--json", path)
        expect(p.returncode == 0 and "is used, not" not in p.stderr and
               json.loads(p.stdout)["fs"] == (48000 if path == yml else 44100),
               f"check of {path}: the file's rate, no warning without --fs", p)


def main():
    cli, src = sys.argv[1], sys.argv[2]
    draw = "draw" in run(cli, "--help").stdout + run(cli, "--help").stderr
    with tempfile.TemporaryDirectory() as tmp:
        check_autoeq(cli, src, tmp, draw)
        check_longer_literal(cli, tmp)
        check_refusals(cli, src, tmp, draw)
        check_rate_warnings(cli, tmp)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
