"""The audio EQ cookbook's filters, computed with mpmath at 60 significant digits from the
parameters as written (decimal strings, taken exactly), in Kestrin's convention
(a0 a1 a2 b1 b2: numerator over 1 + b1 z^-1 + b2 z^-2). Written from the cookbook's formulas
and the documented meaning of parametric EQ text and SoX's effects, not from Kestrin's code.

float32 values are rounded once, from the high-precision value directly (through an exact
Fraction), so the oracle rounds once as the program claims to. The program computes in
double and rounds that double to a float; the two agree unless the exact value lies within a
few double ulps of a point halfway between two floats, a chance near 1e-8 a value; the
generated cases are fixed, so such a case would show as a steady failure, not a flaky one."""

from fractions import Fraction

import mpmath
from mpmath import mp, mpf

import biquad_oracle as bo

mp.dps = 60


def exact(text):
    return mpf(Fraction(text).numerator) / Fraction(text).denominator


def to_fraction(x):
    sign, man, exp, _ = mpf(x)._mpf_
    if man == 0:
        return Fraction(0)
    return (-1 if sign else 1) * Fraction(man) * (Fraction(2) ** exp)


def float32(x):
    return bo.nearest_float32(to_fraction(x))


def normalised(b0, b1, b2, a0, a1, a2):
    return [b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0]


def alpha_of(kind, width, w0, a):
    s = mpmath.sin(w0)
    if kind == "q":
        return s / (2 * width)
    if kind == "o":
        return s * mpmath.sinh(mpmath.log(2) / 2 * width * w0 / s)
    if kind == "s":
        return s / 2 * mpmath.sqrt((a + 1 / a) * (1 / width - 1) + 2)
    raise ValueError(kind)


def second_order(shape, fs, f0, gain_db=0, kind="q", width=None):
    """shape: lp hp bpskirt bppeak notch ap peak ls hs. width as mpf."""
    w0 = 2 * mpmath.pi * f0 / fs
    c, s = mpmath.cos(w0), mpmath.sin(w0)
    a = mpmath.power(10, mpf(gain_db) / 40)
    al = alpha_of(kind, width, w0, a)
    if shape == "lp":
        return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al)
    if shape == "hp":
        return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al)
    if shape == "bpskirt":
        return normalised(s / 2, 0, -s / 2, 1 + al, -2 * c, 1 - al)
    if shape == "bppeak":
        return normalised(al, 0, -al, 1 + al, -2 * c, 1 - al)
    if shape == "notch":
        return normalised(1, -2 * c, 1, 1 + al, -2 * c, 1 - al)
    if shape == "ap":
        return normalised(1 - al, -2 * c, 1 + al, 1 + al, -2 * c, 1 - al)
    if shape == "peak":
        return normalised(1 + al * a, -2 * c, 1 - al * a, 1 + al / a, -2 * c, 1 - al / a)
    t = 2 * mpmath.sqrt(a) * al
    if shape == "ls":
        return normalised(a * ((a + 1) - (a - 1) * c + t), 2 * a * ((a - 1) - (a + 1) * c),
                          a * ((a + 1) - (a - 1) * c - t), (a + 1) + (a - 1) * c + t,
                          -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - t)
    if shape == "hs":
        return normalised(a * ((a + 1) + (a - 1) * c + t), -2 * a * ((a - 1) + (a + 1) * c),
                          a * ((a + 1) + (a - 1) * c - t), (a + 1) - (a - 1) * c + t,
                          2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - t)
    raise ValueError(shape)


def first_order_bilinear(shape, fs, f0):
    k = mpmath.tan(mpmath.pi * f0 / fs)
    if shape == "lp1":
        return normalised(k, k, 0, k + 1, k - 1, 0)
    if shape == "hp1":
        return normalised(1, -1, 0, k + 1, k - 1, 0)
    raise ValueError(shape)


def shelf_slope_from_q(q, gain_db):
    a = mpmath.power(10, mpf(gain_db) / 40)
    return 1 / (1 + (1 / (q * q) - 2) / (a + 1 / a))


# ---- parametric EQ text --------------------------------------------------------------------

def peq_filter(fs, ftype, fc, gain=None, q=None, bw=None, slope_db=None):
    """One filter of parametric EQ text; the numbers as decimal strings."""
    fs = exact(fs)
    f0 = exact(fc)
    g = exact(gain) if gain is not None else mpf(0)
    t = ftype.lower()
    width = ("q", exact(q)) if q is not None else ("o", exact(bw)) if bw is not None else None
    if t in ("pk", "peq", "modal"):
        return second_order("peak", fs, f0, g, *width)
    if t in ("lp", "lpq", "hp", "hpq"):
        qq = exact(q) if q is not None else 1 / mpmath.sqrt(2)
        return second_order("lp" if t.startswith("l") else "hp", fs, f0, 0, "q", qq)
    if t in ("lp1", "hp1"):
        return first_order_bilinear(t, fs, f0)
    if t in ("bp", "no", "ap"):
        return second_order({"bp": "bppeak", "no": "notch", "ap": "ap"}[t], fs, f0, 0, *width)
    if t in ("ls", "hs", "lsc", "hsc"):
        low = t[0] == "l"
        corner = len(t) == 2 and (q is not None or slope_db is not None)
        if q is not None:
            kind, w = "q", exact(q)
            s = shelf_slope_from_q(w, g) if corner else None
        else:
            s = exact(slope_db) / 12 if slope_db is not None else mpf("0.9")
            kind, w = "s", s
        if corner:
            shift = mpmath.power(10, abs(g) / 80 / s)
            f0 = f0 * shift if low else f0 / shift
        return second_order("ls" if low else "hs", fs, f0, g, kind, w)
    raise ValueError(ftype)


def with_preamp(stages, preamp_db):
    g = mpmath.power(10, exact(preamp_db) / 20)
    first = list(stages[0])
    first[0:3] = [v * g for v in first[0:3]]
    return [first] + list(stages[1:])


# ---- SoX's effects -------------------------------------------------------------------------

def sox_frequency(text):
    return exact(text[:-1]) * 1000 if text.endswith("k") else exact(text)


def sox_width(text, f0, default_unit):
    unit = text[-1] if text[-1].isalpha() else default_unit
    value = exact(text[:-1]) if text[-1].isalpha() else exact(text)
    if unit == "h":
        return "q", f0 / value
    if unit == "k":
        return "q", f0 / (value * 1000)
    return unit, value


def sox_effect(fs, name, args):
    fs = exact(fs)
    if name == "equalizer":
        f0 = sox_frequency(args[0])
        return second_order("peak", fs, f0, exact(args[2]), *sox_width(args[1], f0, "q"))
    if name in ("bass", "treble"):
        f0 = sox_frequency(args[1]) if len(args) > 1 else mpf(100 if name == "bass" else 3000)
        kind, w = sox_width(args[2], f0, "s") if len(args) > 2 else ("s", mpf("0.5"))
        return second_order("ls" if name == "bass" else "hs", fs, f0, exact(args[0]), kind, w)
    if name in ("lowpass", "highpass"):
        if args[0] == "-1":
            p = mpmath.exp(-2 * mpmath.pi * sox_frequency(args[1]) / fs)
            if name == "lowpass":
                return [1 - p, mpf(0), mpf(0), -p, mpf(0)]
            return [(1 + p) / 2, -(1 + p) / 2, mpf(0), -p, mpf(0)]
        if args[0] == "-2":
            args = args[1:]
        f0 = sox_frequency(args[0])
        kind, w = sox_width(args[1], f0, "q") if len(args) > 1 else ("q", 1 / mpmath.sqrt(2))
        return second_order("lp" if name == "lowpass" else "hp", fs, f0, 0, kind, w)
    shape = {"bandreject": "notch", "allpass": "ap", "bandpass": "bppeak"}[name]
    if args[0] == "-c":
        shape, args = "bpskirt", args[1:]
    f0 = sox_frequency(args[0])
    return second_order(shape, fs, f0, 0, *sox_width(args[1], f0, "q"))
