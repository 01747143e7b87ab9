"""An independent reference for biquad coefficients from other tools: scipy designs, the
text each tool writes for them, the exact values Kestrin must end up with, and their poles,
zeros and gains. Needs Debian's python3-scipy and python3-numpy.

Kestrin's stage: (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2).
A second-order-section row: b0 b1 b2 a0 a1 a2, numerator b, denominator a, the same signs."""

import math
import random
import struct
from fractions import Fraction

import numpy as np
import scipy.signal as sg

FS = 48000.0
GRID = 32768  # intervals of the dense gain grid: w_k = pi k / GRID, k = 0 .. GRID


def nearest_float32(x):
    """The binary32 value nearest to the Fraction x, ties to even, as a Python float; None
    when it rounds beyond the largest finite binary32. Pure rational arithmetic."""
    if x == 0:
        return 0.0
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if pow2(e) > x:
        e -= 1
    quantum = max(e - 23, -149)
    scaled = x / pow2(quantum)
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    value = n * pow2(quantum)
    if value >= pow2(128) - pow2(103):  # halfway to 2^128 and above round to infinity
        return None
    return sign * float(value)


def pow2(k):
    return Fraction(2) ** k


def f32_bits(x):
    return struct.pack("<f", x)


def is_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0] == x


def rbj_peaking(f0, q, gain_db, fs=FS):
    """A peaking EQ section as the audio cookbook gives it, not normalised: a0 != 1."""
    a = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / (2 * q)
    return [1 + alpha * a, -2 * math.cos(w0), 1 - alpha * a,
            1 + alpha / a, -2 * math.cos(w0), 1 - alpha / a]


def rbj_lowshelf(f0, gain_db, fs=FS):
    a = 10 ** (gain_db / 40)
    w0 = 2 * math.pi * f0 / fs
    alpha = math.sin(w0) / 2 * math.sqrt(2)
    c = math.cos(w0)
    sa = 2 * math.sqrt(a) * alpha
    return [a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c),
            a * ((a + 1) - (a - 1) * c - sa), (a + 1) + (a - 1) * c + sa,
            -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - sa]


def designs():
    """(name, rows) with rows of six Python floats b0 b1 b2 a0 a1 a2: designs of several
    kinds and orders, one to eight sections, and sections whose a0 is not 1."""
    out = [
        ("butter4-lowpass", sg.butter(4, 1000, "low", output="sos", fs=FS)),
        ("butter8-bandpass", sg.butter(8, [300, 3000], "bandpass", output="sos", fs=FS)),
        ("cheby1-6-highpass", sg.cheby1(6, 1, 2000, "high", output="sos", fs=FS)),
        ("cheby2-7-lowpass", sg.cheby2(7, 60, 5000, "low", output="sos", fs=FS)),
        ("ellip5-bandstop", sg.ellip(5, 0.5, 70, [1000, 4000], "bandstop", output="sos", fs=FS)),
        ("ellip4-lowpass-100hz", sg.ellip(4, 1, 80, 100, "low", output="sos", fs=FS)),
        ("butter2-highpass-20hz", sg.butter(2, 20, "high", output="sos", fs=FS)),
        ("butter10-lowpass", sg.butter(10, 8000, "low", output="sos", fs=FS)),
    ]
    out = [(name, [list(map(float, row)) for row in sos]) for name, sos in out]
    out.append(("peaking-a0-not-1", [rbj_peaking(1000, 2, 6)]))
    out.append(("shelf-and-peaks-a0-not-1",
                [rbj_lowshelf(120, -4), rbj_peaking(400, 0.7, 3), rbj_peaking(2500, 4, -9)]))
    return out


def exact_stages(rows_text):
    """Kestrin's exact stages (Fractions a0 a1 a2 b1 b2) from rows of six decimal texts."""
    stages = []
    for row in rows_text:
        b0, b1, b2, a0, a1, a2 = (Fraction(t) for t in row)
        stages.append([b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0])
    return stages


def float32_stages(exact):
    return [[nearest_float32(v) for v in stage] for stage in exact]


def decimal_text(x, rng):
    """A decimal spelling of the float x, one of the ways tools print numbers."""
    style = rng.randrange(4)
    if style == 0:
        return repr(x)
    if style == 1:
        return "%.17g" % x
    if style == 2:
        return "%.18e" % x  # numpy.savetxt's default
    return "%.12f" % x


def rows_as_text(rows, rng, scale_a0=False):
    """Rows of six texts; with scale_a0 each row is first multiplied through by a factor so
    that its a0 is not 1 (the exact values divide it out again)."""
    out = []
    for row in rows:
        k = rng.choice([1.0, 2.5, 0.3, 7.0, 1e-3]) if scale_a0 else 1.0
        out.append([decimal_text(v * k, rng) for v in row])
    return out


def normalised_texts(rows, rng):
    """Rows divided by a0 in double first, as texts: for the formats without an a0."""
    out = []
    for row in rows:
        a0 = row[3]
        out.append([decimal_text(v / a0, rng) for v in row])
    return out


def negated(text):
    return text[1:] if text.startswith("-") else "-" + text.lstrip("+")


# ----- the text each tool writes -----

def write_sos(rows_text, rng):
    seps = [", ", ",", "; ", " ", "\t", " , "]
    sep = rng.choice(seps)
    lines = ["# second-order sections b0 b1 b2 a0 a1 a2", "% written by the test"]
    for row in rows_text:
        lines.append(sep.join(row))
        if rng.random() < 0.3:
            lines.append("")
    return "\n".join(lines) + "\n"


def write_sox(rows_text, rng):
    effects = ["biquad " + " ".join(row) for row in rows_text]
    if rng.random() < 0.5:
        return "sox in.wav -b 16 out.wav " + " \\\n  ".join(effects) + "\n"
    return " ".join(effects) + "\n"


def write_minidsp(norm_text):
    items = []
    for i, row in enumerate(norm_text):
        items += [f"biquad{i + 1}", f"b0={row[0]}", f"b1={row[1]}", f"b2={row[2]}",
                  f"a1={negated(row[4])}", f"a2={negated(row[5])}"]
    return ",\n".join(items) + "\n"


def write_cmsis(norm_text, rng):
    suffix = rng.choice(["", "f"])
    lines = [f"/* {len(norm_text)} stages: b0, b1, b2, a1, a2 with the feedback negated */",
             "#define NUM_STAGES %d" % len(norm_text),
             "const float32_t coeffs[5 * NUM_STAGES] = {"]
    for row in norm_text:
        vals = [row[0], row[1], row[2], negated(row[4]), negated(row[5])]
        lines.append("    " + ", ".join(v + suffix if ("." in v or "e" in v) else v
                                        for v in vals) + ",  // a stage")
    lines.append("};")
    return "\n".join(lines) + "\n"


def write_kestrin(norm_text):
    return "".join(" ".join([r[0], r[1], r[2], r[4], r[5]]) + "\n" for r in norm_text)


def exact_from_normalised(norm_text):
    """The exact stages of the formats without a0: the texts as they stand (a0 = 1)."""
    return [[Fraction(r[0]), Fraction(r[1]), Fraction(r[2]), Fraction(r[4]), Fraction(r[5])]
            for r in norm_text]


# ----- poles, zeros, gains -----

def roots(c2, c1, c0):
    """numpy's roots of c2 z^2 + c1 z + c0 (fewer when c2 is 0, as numpy drops it)."""
    coeffs = [c2, c1, c0]
    while coeffs and coeffs[0] == 0:
        coeffs.pop(0)
    if len(coeffs) <= 1:
        return []
    return list(np.roots(coeffs))


def grid():
    return np.pi * np.arange(GRID + 1) / GRID


def stage_gain_db(stage):
    """20 log10 |H| of one Kestrin stage on the grid, by scipy's freqz of the numerator and
    of the denominator apart, so that a pole on the grid gives +inf (the complex division
    of sosfreqz makes it NaN) and a zero -inf."""
    a0, a1, a2, b1, b2 = stage
    _, n = sg.freqz([a0, a1, a2], [1.0], worN=grid())
    _, d = sg.freqz([1.0, b1, b2], [1.0], worN=grid())
    with np.errstate(divide="ignore", invalid="ignore"):
        return 20 * np.log10(np.abs(n)) - 20 * np.log10(np.abs(d))


def cascade_gain_db(stages):
    with np.errstate(invalid="ignore"):
        return sum(stage_gain_db(s) for s in stages)


def sosfreqz_gain_db(stages):
    """The cascade's gain on the grid by scipy's sosfreqz, for filters without a pole or
    zero on the grid."""
    _, h = sg.sosfreqz([[s[0], s[1], s[2], 1.0, s[3], s[4]] for s in stages], worN=grid())
    with np.errstate(divide="ignore"):
        return 20 * np.log10(np.abs(h))


def pole_radius(b1, b2):
    return max(abs(r) for r in np.roots([1.0, b1, b2]))


def verdict(b1, b2, tol=1e-9):
    r = pole_radius(b1, b2)
    if r < 1 - tol:
        return "stable"
    if r <= 1 + tol:
        return "marginal"
    return "unstable"


def kestrin_text(stages32):
    """A Kestrin coefficient file holding the float32 stages exactly."""
    return "".join(" ".join("%.9g" % v for v in s) + "\n" for s in stages32)


def rng_for(name):
    return random.Random(name)
