"""kestrin-cli convert of parametric EQ text and of SoX's named filter effects against the
cookbook computed with mpmath (cookbook_oracle.py): every float32 bit for bit, every double
within a few units in the last place, and the response of the oracle's sections checked
against what each filter type is defined to do, with scipy.signal.sosfreqz.
Usage: check_cli_peq.py KESTRIN_CLI SOURCE_DIR"""

import math
import os
import random
import subprocess
import sys
import tempfile
from fractions import Fraction

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import biquad_oracle as bo  # noqa: E402
import cookbook_oracle as co  # noqa: E402

failures = []
compared = []


def expect(ok, what):
    if not ok:
        failures.append(what)


def convert(cli, *args):
    return subprocess.run([cli, "convert", *args], capture_output=True, text=True, check=False)


def kestrin_floats(text):
    return [[bo.nearest_float32(Fraction(t)) for t in line.split()]
            for line in text.splitlines() if line and not line.startswith("#")]


def cmsis_floats(text):
    text = text[text.index("*/") + 2:]
    body = text[text.index("{") + 1:text.rindex("}")]
    values = [bo.nearest_float32(Fraction(t.strip().rstrip("f")))
              for t in body.replace("\n", " ").split(",") if t.strip()]
    rows = [values[i:i + 5] for i in range(0, len(values), 5)]
    return [[r[0], r[1], r[2], 0.0 - r[3], 0.0 - r[4]] for r in rows]


def sos_doubles(text):
    rows = [[float(t) for t in line.split()] for line in text.splitlines()
            if line and not line.startswith("#")]
    return [[r[0], r[1], r[2], r[4], r[5]] for r in rows]


def sos_of(stages):
    return np.array([[float(s[0]), float(s[1]), float(s[2]), 1.0, float(s[3]), float(s[4])]
                     for s in stages])


def gain_db_at(stages, f, fs):
    _, h = signal.sosfreqz(sos_of(stages), worN=[2 * math.pi * f / fs])
    return 20 * math.log10(abs(h[0]))


def dec(rng, lo, hi, digits):
    return f"{rng.uniform(lo, hi):.{digits}f}"


def random_filter(rng, fs):
    """One filter line and the oracle's section."""
    t = rng.choice(["PK", "PEQ", "MODAL", "LP", "LPQ", "HP", "HPQ", "LP1", "HP1", "BP", "NO",
                    "AP", "LS", "HS", "LSC", "HSC", "LS 6dB", "HS 12dB", "LSC 9 dB",
                    "HSC 4.5dB", "PK BW", "LSQ", "HSQ"])
    fc = dec(rng, 20, 0.45 * fs, rng.choice([0, 1, 2]))
    gain = dec(rng, -12, 12, 1)
    q = dec(rng, 0.3, 8, 3)
    bw = dec(rng, 0.1, 3, 2)
    if t in ("PK", "PEQ", "MODAL"):
        return (f"{t} Fc {fc} Hz Gain {gain} dB Q {q}",
                co.peq_filter(fs, t, fc, gain=gain, q=q))
    if t == "PK BW":
        return (f"PK Fc {fc} Hz Gain {gain} dB BW Oct {bw}",
                co.peq_filter(fs, "PK", fc, gain=gain, bw=bw))
    if t in ("LP", "HP"):
        return (f"{t} Fc {fc} Hz", co.peq_filter(fs, t, fc))
    if t in ("LPQ", "HPQ"):
        return (f"{t} Fc {fc} Hz Q {q}", co.peq_filter(fs, t, fc, q=q))
    if t in ("LP1", "HP1"):
        return (f"{t} Fc {fc} Hz", co.peq_filter(fs, t, fc))
    if t in ("BP", "NO", "AP"):
        return (f"{t} Fc {fc} Hz Q {q}", co.peq_filter(fs, t, fc, q=q))
    # Shelves, with a Q of a reasonable size so that every one has a slope.
    sq = dec(rng, 0.4, 1.2, 2)
    fcs = dec(rng, 40, 0.2 * fs, 0)
    if t in ("LS", "HS"):
        if rng.random() < 0.5:
            return (f"{t} Fc {fcs} Hz Gain {gain} dB", co.peq_filter(fs, t, fcs, gain=gain))
        return (f"{t} Fc {fcs} Hz Gain {gain} dB Q {sq}",
                co.peq_filter(fs, t, fcs, gain=gain, q=sq))
    if t in ("LSC", "HSC"):
        return (f"{t} Fc {fcs} Hz Gain {gain} dB Q {sq}",
                co.peq_filter(fs, t, fcs, gain=gain, q=sq))
    if t in ("LSQ", "HSQ"):  # no such type: stands for LSC / HSC without any width
        name = "LSC" if t == "LSQ" else "HSC"
        return (f"{name} Fc {fcs} Hz Gain {gain} dB", co.peq_filter(fs, name, fcs, gain=gain))
    base, slope = t.split(" ", 1)
    slope_db = slope.replace("dB", "").strip()
    return (f"{t} Fc {fcs} Hz Gain {gain} dB",
            co.peq_filter(fs, base, fcs, gain=gain, slope_db=slope_db))


def compare(cli, path, fs, want, what):
    """want: the oracle's sections (mpf)."""
    k = convert(cli, "--fs", fs, "--to", "sos", path)
    expect(k.returncode == 0, f"{what}: convert --to sos exit {k.returncode}: {k.stderr}")
    if k.returncode != 0:
        return
    got_d = sos_doubles(k.stdout)
    expect(len(got_d) == len(want), f"{what}: {len(got_d)} sections, want {len(want)}")
    for i, (g, w) in enumerate(zip(got_d, want)):
        for j in range(5):
            scale = max(abs(float(w[j])), 1.0)
            expect(abs(g[j] - float(w[j])) <= 64 * 2.0 ** -52 * scale,
                   f"{what}: section {i + 1} value {j}: double {g[j]!r} vs {float(w[j])!r}")
    # Floats: a Kestrin file up to eight sections, CMSIS's array (feedback negated) beyond.
    if len(want) <= 8:
        k = convert(cli, "--fs", fs, path)
        got = kestrin_floats(k.stdout)
    else:
        k = convert(cli, "--fs", fs, "--to", "cmsis", path)
        got = cmsis_floats(k.stdout)
    expect(k.returncode == 0 and len(got) == len(want),
           f"{what}: convert exit {k.returncode}: {k.stderr}")
    for i, (g, w) in enumerate(zip(got, want)):
        wf = [co.float32(v) for v in w]
        expect([bo.f32_bits(x) for x in g] == [bo.f32_bits(x) for x in wf],
               f"{what}: section {i + 1}: floats {g} vs oracle {wf}")
        compared.append(what)
    # The floats reach the sos writer's doubles only through rounding: the response of the
    # program's doubles is the oracle's.
    grid = np.linspace(0.001, math.pi - 0.001, 64)
    _, ho = signal.sosfreqz(sos_of(want), worN=grid)
    _, hg = signal.sosfreqz(sos_of(got_d), worN=grid)
    expect(np.allclose(np.abs(hg), np.abs(ho), rtol=1e-9, atol=1e-12),
           f"{what}: responses of the program's and the oracle's sections differ")


def check_definitions(fs):
    """The oracle's sections do what each type is defined to do (scipy's response)."""
    cases = [
        ("PK", dict(fc="1000", gain="6", q="1.4"), 1000, 6.0),
        ("PK", dict(fc="5000", gain="-9.5", bw="0.5"), 5000, -9.5),
        ("LP", dict(fc="2000"), 2000, -10 * math.log10(2)),
        ("HPQ", dict(fc="300", q="2"), 300, 20 * math.log10(2)),
        ("LP1", dict(fc="700"), 700, -10 * math.log10(2)),
        ("BP", dict(fc="3000", q="4"), 3000, 0.0),
        ("LSC", dict(fc="200", gain="8"), 200, 4.0),
        ("HSC", dict(fc="6000", gain="-6", q="0.7"), 6000, -3.0),
    ]
    for t, kw, at, want in cases:
        got = gain_db_at([co.peq_filter(fs, t, **kw)], at, float(fs))
        expect(abs(got - want) < 1e-9, f"oracle {t} {kw}: {got} dB at {at} Hz, want {want}")
    notch = co.peq_filter(fs, "NO", "1000", q="3")
    _, h = signal.sosfreqz(sos_of([notch]), worN=[2 * math.pi * 1000 / float(fs)])
    expect(abs(h[0]) < 1e-12, "oracle notch passes its own frequency")
    # A corner-frequency shelf reaches the gain at the low end and 0 dB at the high end.
    ls = co.peq_filter(fs, "LS", "100", gain="6", slope_db="12")
    expect(abs(gain_db_at([ls], 1, float(fs)) - 6) < 1e-3 and
           abs(gain_db_at([ls], 20000, float(fs))) < 0.05, "oracle LS 12dB ends")


def main():
    cli, src = sys.argv[1], sys.argv[2]
    rng = random.Random(20)
    with tempfile.TemporaryDirectory() as tmp:
        for fs in ("48000", "44100"):
            check_definitions(fs)

        # Generated files of every type: AutoEQ's shape (Preamp, numbered filters), REW's
        # (header, padding), and lines that are passed over.
        for n in range(24):
            fs = rng.choice(["44100", "48000", "96000"])
            lines, want = [], []
            preamp = dec(rng, -9, 0, 1)
            if n % 3 == 0:
                lines += ["Filter Settings file", "", "Room EQ V5.20.13",
                          "Dated: 25-Nov-2021 21:53:40", "", "Notes: a note", "",
                          "Equaliser: Generic", "Jan 2022 sub"]
            else:
                lines.append(f"Preamp: {preamp} dB")
            count = rng.randint(1, 8) if n % 2 else rng.randint(9, 20)
            for i in range(count):
                text, section = random_filter(rng, int(fs))
                lines.append(f"Filter {i + 1}: ON {text}")
                want.append(section)
                if rng.random() < 0.2:
                    lines.append(f"Filter {i + 1}: OFF PK Fc 1000 Hz Gain 3 dB Q 1")
            if n % 3 == 0:
                lines.append(f"Filter {count + 1}: ON None")
            else:
                want = co.with_preamp(want, preamp)
            body = "\n".join(lines) + "\n"
            if n % 4 == 1:
                body = "\ufeff" + body.replace("\n", "\r\n")
            path = os.path.join(tmp, f"peq{n}.txt")
            with open(path, "w", encoding="utf-8", newline="") as fh:
                fh.write(body)
            compare(cli, path, fs, want, f"generated file {n} ({count} filters at {fs} Hz)")

        # SoX chains with named effects: the rate from --fs, or from the command line's -r.
        effects = [
            ("equalizer", ["1k", "2q", "-4.5"]), ("equalizer", ["250", "0.5o", "3"]),
            ("equalizer", ["8000", "400h", "2"]), ("equalizer", ["3000", "1.5k", "-1"]),
            ("bass", ["6"]), ("bass", ["-3", "80"]), ("bass", ["4", "150", "0.7s"]),
            ("treble", ["-2.5"]), ("treble", ["3", "5k", "0.9q"]),
            ("lowpass", ["5000"]), ("lowpass", ["-1", "3000"]), ("lowpass", ["-2", "9k", "1.2q"]),
            ("highpass", ["40"]), ("highpass", ["-1", "120"]), ("highpass", ["200", "0.8o"]),
            ("bandpass", ["1000", "1.5q"]), ("bandpass", ["-c", "2k", "3q"]),
            ("bandreject", ["60", "10q"]), ("allpass", ["700", "0.6q"]),
        ]
        for fs in ("44100", "48000"):
            chunks = [effects[i:i + 6] for i in range(0, len(effects), 6)]
            for c, chunk in enumerate(chunks):
                chain = " ".join(name + " " + " ".join(args) for name, args in chunk)
                want = [co.sox_effect(fs, name, args) for name, args in chunk]
                path = os.path.join(tmp, f"sox{fs}_{c}.txt")
                with open(path, "w") as fh:
                    fh.write(chain + "\n")
                compare(cli, path, fs, want, f"sox chain {chain!r} at {fs}")
        path = os.path.join(tmp, "soxrate.txt")
        with open(path, "w") as fh:
            fh.write("sox -r 44100 in.raw out.wav equalizer 1k 2q -4.5 bass 6\n")
        p = convert(cli, path)
        want = [co.sox_effect("44100", "equalizer", ["1k", "2q", "-4.5"]),
                co.sox_effect("44100", "bass", ["6"])]
        got = kestrin_floats(p.stdout)
        expect(p.returncode == 0 and got == [[co.float32(v) for v in w] for w in want],
               f"sox -r gives the rate: {p.returncode} {p.stderr}")

        # The real fixtures: an AutoEQ profile of ten filters and REW's filter settings.
        fixtures = os.path.join(src, "tests", "fixtures", "coeff")
        autoeq = os.path.join(fixtures, "autoeq-10-filters.txt")
        p = convert(cli, "--fs", "48000", "--to", "sos", autoeq)
        expect(p.returncode == 0 and len(sos_doubles(p.stdout)) == 10,
               f"the AutoEQ profile gives ten sections: {p.returncode} {p.stderr}")
        p = convert(cli, "--fs", "48000", autoeq)
        expect(p.returncode == 1 and "10 sections" in p.stderr and "sos" in p.stderr
               and "at most 8" in p.stderr, f"ten sections are no Kestrin file: {p.stderr}")
        rew = os.path.join(fixtures, "rew-filter-settings.txt")
        p = convert(cli, "--fs", "44100", rew)
        expect(p.returncode == 0 and len(kestrin_floats(p.stdout)) == 6,
               f"REW's filter settings file: {p.returncode} {p.stderr}")

        # Refusals and the command line.
        p = convert(cli, autoeq)
        expect(p.returncode == 2 and "--fs" in p.stderr and autoeq in p.stderr,
               f"no --fs: exit 2 naming it: {p.returncode} {p.stderr}")
        p = convert(cli, "--fs", "48000", "--to", "peq", autoeq)
        expect(p.returncode == 2, f"--to peq is refused: {p.returncode} {p.stderr}")
        p = convert(cli, "--fs", "0", autoeq)
        expect(p.returncode == 2, f"--fs 0 is refused: {p.returncode}")
        many = os.path.join(tmp, "many.txt")
        for count, rc in ((64, 0), (65, 1)):
            with open(many, "w") as fh:
                fh.write("".join(f"Filter {i}: ON PK Fc {100 + i} Hz Gain 1 dB Q 2\n"
                                 for i in range(count)))
            p = convert(cli, "--fs", "48000", "--to", "cmsis", many)
            expect(p.returncode == rc, f"{count} filters: exit {p.returncode} {p.stderr}")
        expect("65 filters" in p.stderr, f"65 filters named: {p.stderr}")
        bad = os.path.join(tmp, "bad.txt")
        for text, parts in [
            ("Filter 1: ON PK Fc 24000 Hz Gain 1 dB Q 2\n", ["line 1", "half the sampling"]),
            ("Preamp: -3 dB\nChannel: L\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 2\n",
             ["line 2", "'Channel:'"]),
            ("Filter 1: ON XY Fc 100 Hz\n", ["'XY'", "not a filter type"]),
            ("Filter 1: ON PK Fc 100 Hz Gain 1 dB\n", ["needs a Q"]),
            ("Filter 1: ON LP Fc 100 Hz Gain 1 dB\n", ["has no Gain"]),
            ("Filter 1: ON PK Fc 1,5 Hz Gain 1 dB Q 2\n", ["'1,5'", "not a number"]),
            ("Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 0\n", ["Q 0"]),
            ("Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 2 Q 3\n", ["twice"]),
            ("Filter 1: ON IIR Order 2 Coefficients 1 0 0 1 0 0\n", ["IIR"]),
        ]:
            with open(bad, "w") as fh:
                fh.write(text)
            p = convert(cli, "--fs", "48000", bad)
            expect(p.returncode == 1 and all(s in p.stderr for s in parts)
                   and p.stderr.count("\n") == 1, f"{text!r}: {p.returncode} {p.stderr!r}")

    expect(len(compared) > 200, f"only {len(compared)} sections compared")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failures, {len(compared)} sections compared bit for bit")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
