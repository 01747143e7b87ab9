"""kestrin-cli convert on CamillaDSP YAML and miniDSP XML configurations, against an
independent reading of the same files: the YAML through PyYAML and the XML through
xml.etree, the pipeline traced here, the cookbook formulas evaluated in mpmath with 60
digits and each value rounded once to float32, decimals taken as exact fractions. Every
value convert writes must be that float, bit for bit. The responses of single filters are
checked with scipy against what each filter type means (the gain at its frequency, a
shelf's plateau, a Linkwitz-Riley pair summing flat). Then every way to refuse.
Usage: check_cli_configs.py KESTRIN_CLI SOURCE_DIR"""

import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from fractions import Fraction

import mpmath as mp
import numpy as np
import yaml
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import biquad_oracle as bo  # noqa: E402

mp.mp.dps = 60


def run(cli, *args):
    return subprocess.run([cli, "convert", *args], capture_output=True, text=True, check=False)


def kestrin_stages(text):
    lines = text.splitlines()
    return [[bo.nearest_float32(Fraction(t)) for t in line.split(" ")] for line in lines[:-1]]


def sos_rows(text):
    return np.array([[float(t) for t in line.split()] for line in text.splitlines()[1:]])


def exact(x):
    """An mpmath value or a decimal text as an exact Fraction."""
    if isinstance(x, str):
        return Fraction(x)
    if isinstance(x, (int, Fraction)):
        return Fraction(x)
    sign, man, e, _ = mp.mpf(x)._mpf_
    return (-1) ** sign * Fraction(int(man)) * Fraction(2) ** int(e)


# The cookbook in mpmath: numerator b, denominator a, then divided through by a0 and given
# in Kestrin's order a0 a1 a2 b1 b2.
def normalise(b, a):
    return [b[0] / a[0], b[1] / a[0], b[2] / a[0], a[1] / a[0], a[2] / a[0]]


def cookbook(kind, fs, f0, gain=0, q=None, bandwidth=None, slope=None):
    fs, f0, gain = mp.mpf(fs), mp.mpf(f0), mp.mpf(gain)
    w0 = 2 * mp.pi * f0 / fs
    c, s = mp.cos(w0), mp.sin(w0)
    A = mp.power(10, gain / 40)
    if q is not None:
        alpha = s / (2 * mp.mpf(q))
    elif bandwidth is not None:
        alpha = s * mp.sinh(mp.log(2) / 2 * mp.mpf(bandwidth) * w0 / s)
    elif slope is not None:
        S = mp.mpf(slope) / 12
        alpha = s / 2 * mp.sqrt((A + 1 / A) * (1 / S - 1) + 2)
    if kind == "Peaking":
        return normalise([1 + alpha * A, -2 * c, 1 - alpha * A], [1 + alpha / A, -2 * c, 1 - alpha / A])
    if kind == "Highpass":
        return normalise([(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + alpha, -2 * c, 1 - alpha])
    if kind == "Lowpass":
        return normalise([(1 - c) / 2, 1 - c, (1 - c) / 2], [1 + alpha, -2 * c, 1 - alpha])
    r = 2 * mp.sqrt(A) * alpha if kind in ("Lowshelf", "Highshelf") else None
    if kind == "Lowshelf":
        return normalise([A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c),
                          A * ((A + 1) - (A - 1) * c - r)],
                         [(A + 1) + (A - 1) * c + r, -2 * ((A - 1) + (A + 1) * c),
                          (A + 1) + (A - 1) * c - r])
    if kind == "Highshelf":
        return normalise([A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c),
                          A * ((A + 1) + (A - 1) * c - r)],
                         [(A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c),
                          (A + 1) - (A - 1) * c - r])
    if kind == "LowshelfFO":
        # (p + sqrt V) / (p + 1 / sqrt V), sqrt V = A, bilinear with K = tan(w0 / 2).
        k = mp.tan(w0 / 2)
        return normalise([k * A + 1, k * A - 1, 0], [k / A + 1, k / A - 1, 0])
    raise ValueError(kind)


def butterworth_sections(kind, fs, f0, order):
    """Second-order sections of an even-order Butterworth, Q increasing."""
    qs = sorted(1 / (2 * mp.cos((2 * k - 1) * mp.pi / (2 * order))) for k in range(1, order // 2 + 1))
    return [cookbook(kind, fs, f0, q=q) for q in qs]


def camilla_filter(defn, fs):
    t, p = defn["type"], defn.get("parameters", {})
    if t == "Gain":
        g = mp.power(10, mp.mpf(p["gain"]) / 20)
        return [], -g if p.get("inverted") else g
    if t == "BiquadCombo":
        assert p["type"].startswith("LinkwitzRiley") and p["order"] % 2 == 0
        kind = "Lowpass" if p["type"].endswith("Lowpass") else "Highpass"
        half = butterworth_sections(kind, fs, p["freq"], p["order"] // 2)
        return [s for s in half for _ in (0, 1)], 1  # each Butterworth section twice
    assert t == "Biquad"
    kind = p["type"]
    if kind == "Free":
        # Kestrin's a0 a1 a2 are b0 b1 b2, its b1 b2 are a1 a2: the same sign.
        return [[str(p[k]) for k in ("b0", "b1", "b2", "a1", "a2")]], 1
    widths = {k: p[k] for k in ("q", "bandwidth", "slope") if k in p}
    return [cookbook(kind, fs, p["freq"], p.get("gain", 0), **widths)], 1


def camilla_oracle(config, channel):
    """The sections channel `channel` passes through, exact, and the float32 of each."""
    fs = config["devices"]["samplerate"]
    names, gain, ch = [], mp.mpf(1), channel
    for step in reversed(config["pipeline"]):
        if step.get("bypassed"):
            continue
        if step["type"] == "Filter":
            if ch in step.get("channels", [ch]):
                names = list(step["names"]) + names
        else:
            mapping = [m for m in config["mixers"][step["name"]]["mapping"] if m["dest"] == ch]
            (source,) = mapping[0]["sources"]
            g = mp.power(10, mp.mpf(source.get("gain", 0)) / 20)
            gain *= -g if source.get("inverted") else g
            ch = source["channel"]
    sections = []
    for n in names:
        s, g = camilla_filter(config["filters"][n], fs)
        sections += s
        gain *= g
    first = [exact(v) * exact(gain) for v in sections[0][:3]] + [exact(v) for v in sections[0][3:]]
    rows = [first] + [[exact(v) for v in s] for s in sections[1:]]
    return [[bo.nearest_float32(v) for v in row] for row in rows]


def minidsp_oracle(path, channel):
    rows = []
    for f in ET.parse(path).getroot().findall("filter"):
        if f.get("name").split("_")[1] != str(channel) or f.findtext("bypass").strip() == "1":
            continue
        values = [Fraction(v) for v in f.findtext("dec").strip().rstrip(",").split(",")]
        for i in range(0, len(values), 5):
            b0, b1, b2, a1, a2 = values[i:i + 5]
            rows.append([b0, b1, b2, -a1, -a2])  # miniDSP's feedback has the other sign
    return [[bo.nearest_float32(v) for v in row] for row in rows]


def gain_db(sos, f, fs):
    _, h = signal.sosfreqz(sos, worN=[f], fs=fs)
    return 20 * np.log10(abs(h[0]))


def main():
    cli, source = sys.argv[1], sys.argv[2]
    fixtures = os.path.join(source, "tests", "fixtures", "coeff")
    yml = os.path.join(fixtures, "camilladsp-two-way.yml")
    xml = os.path.join(fixtures, "minidsp-2x4hd.xml")
    failures = []

    def expect(cond, what, proc=None):
        if not cond:
            extra = "" if proc is None else (f": status {proc.returncode}, out "
                                            f"{proc.stdout[:300]!r}, err {proc.stderr!r}")
            failures.append(what + extra)
        return cond

    # Bit for bit, every channel of the CamillaDSP fixture, recognised and named.
    with open(yml, encoding="utf-8") as f:
        config = yaml.safe_load(f)
    for channel in range(4):
        want = camilla_oracle(config, channel)
        for args in (["--channel", str(channel), yml], ["--from", "camilladsp", "--channel",
                                                        str(channel), yml]):
            p = run(cli, *args)
            if expect(p.returncode == 0, f"camilladsp channel {channel} {args}", p):
                got = kestrin_stages(p.stdout)
                expect(got == want, f"camilladsp channel {channel}: {got} != {want}")
                expect(p.stdout.splitlines()[-1].endswith("camilladsp: " + yml),
                       f"camilladsp origin line: {p.stdout.splitlines()[-1]!r}")

    # Each filter type means what it says, in doubles through scipy.
    def one(name):
        p = run(cli, "--filter", name, "--to", "sos", yml)
        expect(p.returncode == 0, f"--filter {name}", p)
        return sos_rows(p.stdout) if p.returncode == 0 else np.array([[1, 0, 0, 1, 0, 0]])

    fs = 48000
    checks = [
        ("subsonic", 22, 20 * np.log10(0.6)),     # a second-order high pass: Q at f0
        ("room_mode_42", 42.5, -6.8),
        ("room_mode_118", 118, -3.1),
        ("bass_shelf", 1e-3, 2.5),                # the plateau
        ("bass_shelf", 95, 1.25),                 # half the gain at the mid-point
        ("baffle_step", 1e-3, 3.0),
        ("baffle_step", 350, 1.5),
        ("tweeter_shelf", 24000, -1.5),
        ("xo_low", 2200, 20 * np.log10(0.5)),     # Linkwitz-Riley: -6 dB at the crossover
        ("xo_high", 2200, 20 * np.log10(0.5)),
        ("tweeter_trim", 1000, -1.0),
    ]
    for name, f, want in checks:
        got = gain_db(one(name), f, fs)
        expect(abs(got - want) < 1e-3, f"{name} at {f} Hz: {got:.6f} dB, not {want:.6f}")
    low, high = one("xo_low"), one("xo_high")
    grid = np.geomspace(20, 20000, 200)
    _, hl = signal.sosfreqz(low, worN=grid, fs=fs)
    _, hh = signal.sosfreqz(high, worN=grid, fs=fs)
    expect(np.max(np.abs(np.abs(hl + hh) - 1)) < 1e-9, "LR4 low + high is not flat")
    expect(one("tweeter_trim")[0][0] < 0, "the inverted trim keeps its sign")

    # miniDSP: the chosen channel, bit for bit; bypassed filters left out.
    for channel in (1, 3):
        want = minidsp_oracle(xml, channel)
        p = run(cli, "--channel", str(channel), xml)
        if expect(p.returncode == 0, f"minidsp-xml channel {channel}", p):
            expect(kestrin_stages(p.stdout) == want, f"minidsp-xml channel {channel}")
    expect(len(minidsp_oracle(xml, 1)) == 3, "oracle: three filters in use on input 1")

    # Round trips: written as a configuration, read back to the same floats.
    with tempfile.TemporaryDirectory() as tmp:
        for fmt in ("camilladsp", "minidsp-xml"):
            out = os.path.join(tmp, "out." + fmt)
            p = run(cli, "--channel", "0", "--to", fmt, yml, out)
            if expect(p.returncode == 0, f"--to {fmt}", p):
                back = run(cli, out)
                expect(back.returncode == 0 and kestrin_stages(back.stdout) ==
                       camilla_oracle(config, 0), f"{fmt} round trip", back)

        # Refusals, with their exit status and the words that matter.
        def write(name, text):
            path = os.path.join(tmp, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return path

        peak = ("filters:\n  p:\n    type: Biquad\n    parameters:\n      type: Peaking\n"
                "      freq: 1000\n      gain: 3\n      q: 1\n"
                "pipeline:\n  - type: Filter\n    names: [p]\n")
        norate = write("norate.yml", peak)
        p = run(cli, norate)
        expect(p.returncode == 2 and "--fs" in p.stderr and "norate.yml" in p.stderr,
               "no sampling frequency: exit 2 naming --fs", p)
        p = run(cli, "--fs", "44100", norate)
        want = [[bo.nearest_float32(exact(v)) for v in cookbook("Peaking", 44100, 1000, 3, q=1)]]
        expect(p.returncode == 0 and kestrin_stages(p.stdout) == want, "--fs 44100", p)
        p = run(cli, "--fs", "44100", yml)
        expect(p.returncode == 0 and "warning: the file's samplerate 48000 Hz is used, not "
               "44100 Hz" in p.stderr and kestrin_stages(p.stdout) == camilla_oracle(config, 0),
               "a file's rate against another --fs", p)
        refusals = [
            ([write("conv.yml", "devices:\n  samplerate: 48000\nfilters:\n  fir:\n"
                                "    type: Conv\n    parameters:\n      type: Values\n"
                                "      values: [1, 0]\npipeline:\n"
                                "  - {type: Filter, names: [fir]}\n")],
             1, r"conv\.yml: line 5: filter 'fir' is a 'Conv' filter"),
            (["--filter", "tweeter_delay", yml], 1, r"filter 'tweeter_delay' is a 'Delay'"),
            (["--channel", "7", yml], 1, r"line 132: mixer 'to4' gives channel 7 no source"),
            ([xml], 1, r"channels 1, 3 hold different filters: choose one with --channel"),
            (["--channel", "2", xml], 1, r"no filter on channel 2"),
            (["--from", "sos", "--channel", "1", xml], 2, r"--channel is for camilladsp"),
            (["--filter", "x", xml], 2, r"minidsp-xml takes --channel"),
            (["--channel", "1", "--filter", "x", yml], 2, r"give one"),
            (["--channel", "-1", yml], 2, r"not a channel number"),
            ([write("broken.yml", "filters:\n  a: [\n")], 1, r"broken\.yml: line \d+: not YAML"),
            ([write("broken.xml", "<setting><filter name='PEQ_1_1'>")], 1,
             r"broken\.xml: line 1: not XML"),
            ([write("peq10.yml", "filters:\n" + "".join(
                f"  f{i}:\n    type: Biquad\n    parameters: {{type: Free, a1: 0, a2: 0, b0: 1, "
                f"b1: 0, b2: 0}}\n" for i in range(10)) + "pipeline:\n  - type: Filter\n"
                "    names: [" + ", ".join(f"f{i}" for i in range(10)) + "]\n")], 1,
             r"10 sections: a kestrin file holds at most 8"),
        ]
        for args, status, pattern in refusals:
            p = run(cli, *args)
            expect(p.returncode == status and re.search(pattern, p.stderr) and not p.stdout,
                   f"{args}: want {status} and /{pattern}/", p)
        p = run(cli, "--to", "sos", os.path.join(tmp, "peq10.yml"))
        expect(p.returncode == 0 and len(sos_rows(p.stdout)) == 10, "ten sections as sos", p)

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
