"""kestrin-cli check against numpy and scipy: poles and zeros against numpy.roots, gains
against scipy.signal.sosfreqz on the same dense grid, verdicts and the sign-convention hint
on stable, marginal, unstable and sign-flipped files, the exit statuses, JSON without
infinities, the table for people, and the errors.
Usage: check_cli_check.py KESTRIN_CLI"""

import json
import math
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import biquad_oracle as bo  # noqa: E402


def run(cli, *args, stdin=None):
    return subprocess.run([cli, "check", *args], input=stdin, capture_output=True, text=True,
                          check=False)


def strict_json(text):
    def refuse(name):
        raise ValueError(f"JSON holds {name}")
    return json.loads(text, parse_constant=refuse)


GAIN_KEYS = ("dc_gain_db", "nyquist_gain_db", "peak_gain_db", "peak_hz")


def stage_verdict(s):
    """numpy's verdict, or non-finite for a stage with a coefficient that is not a number."""
    if not all(math.isfinite(v) for v in s):
        return "non-finite"
    return bo.verdict(s[3], s[4])


def match_roots(got, want, tol):
    """The largest distance between the finite roots reported and numpy's, paired up; None
    when the counts differ."""
    finite = [complex(r["re"], r["im"]) for r in got if r["re"] is not None]
    if len(finite) != len(want):
        return None
    if not want:
        return 0.0
    if len(want) == 1:
        return abs(finite[0] - want[0])
    straight = max(abs(finite[0] - want[0]), abs(finite[1] - want[1]))
    crossed = max(abs(finite[0] - want[1]), abs(finite[1] - want[0]))
    return min(straight, crossed)


def main():
    cli = sys.argv[1]
    failures = []

    def expect(cond, what, proc=None):
        if not cond:
            extra = "" if proc is None else (f": status {proc.returncode}, out "
                                            f"{proc.stdout[:400]!r}, err {proc.stderr!r}")
            failures.append(what + extra)
        return cond

    def close(a, b, tol):
        if a is None or b is None or not math.isfinite(b):
            return a is None and (b is None or not math.isfinite(b))
        return abs(a - b) <= tol * max(1.0, abs(b))

    def check_report(what, report, stages, fs):
        expect(report["fs"] == fs, f"{what}: fs {report['fs']}")
        if not expect(len(report["stages"]) == len(stages), f"{what}: stage count"):
            return
        gains = []
        for i, (st, s) in enumerate(zip(report["stages"], stages)):
            w = f"{what} stage {i + 1}"
            a0, a1, a2, b1, b2 = s
            expect(st["stage"] == i + 1, f"{w}: numbered {st['stage']}")
            if not all(math.isfinite(v) for v in s):
                expect(st["a"] + st["b"] == [v if math.isfinite(v) else None for v in s],
                       f"{w}: coefficients, null where not finite")
                expect(st["stability"] == "non-finite" and not st["flipped_feedback_stable"] and
                       all(st[k] is None for k in GAIN_KEYS), f"{w}: a non-finite stage {st}")
                continue
            expect(st["a"] == [a0, a1, a2] and st["b"] == [b1, b2], f"{w}: coefficients")
            poles = bo.roots(1.0, b1, b2)
            zeros = bo.roots(a0, a1, a2)
            d = match_roots(st["poles"], poles, 1e-9)
            expect(d is not None and d <= 1e-9, f"{w}: poles {st['poles']} vs {poles} ({d})")
            expect(len(st["poles"]) == 2, f"{w}: two poles, zero included")
            d = match_roots(st["zeros"], zeros, 1e-9)
            expect(d is not None and d <= 1e-9, f"{w}: zeros {st['zeros']} vs {zeros} ({d})")
            for r in st["poles"] + st["zeros"]:
                if r["re"] is None:
                    continue
                z = complex(r["re"], r["im"])
                expect(close(r["radius"], abs(z), 1e-12), f"{w}: radius of {z}")
                expect(close(r["hz"], np.angle(z) * fs / (2 * math.pi), 1e-9)
                       or (abs(abs(r["hz"]) - fs / 2) < 1e-9 and z.imag == 0),
                       f"{w}: hz of {z}: {r['hz']}")
            want = stage_verdict(s)
            expect(st["stability"] == want, f"{w}: {st['stability']}, numpy says {want}")
            flipped = bo.verdict(-b1, -b2) == "stable"
            expect(st["flipped_feedback_stable"] == flipped, f"{w}: flipped hint")
            if want != "stable":
                # Its output grows without bound (or is NaN): no gain is the output's.
                expect(all(st[k] is None for k in GAIN_KEYS), f"{w}: gains of a {want} stage")
                continue
            g = bo.stage_gain_db(s)
            gains.append(g)
            dc = 20 * math.log10(abs((a0 + a1 + a2) / (1 + b1 + b2))) \
                if (a0 + a1 + a2) != 0 and (1 + b1 + b2) != 0 else None
            ny = 20 * math.log10(abs((a0 - a1 + a2) / (1 - b1 + b2))) \
                if (a0 - a1 + a2) != 0 and (1 - b1 + b2) != 0 else None
            expect(close(st["dc_gain_db"], dc, 1e-9), f"{w}: DC {st['dc_gain_db']} vs {dc}")
            expect(close(st["nyquist_gain_db"], ny, 1e-9),
                   f"{w}: Nyquist {st['nyquist_gain_db']} vs {ny}")
            peak = float(np.nanmax(g))
            expect(close(st["peak_gain_db"], peak, 1e-8),
                   f"{w}: peak {st['peak_gain_db']} vs scipy {peak}")
            k = round(st["peak_hz"] * 2 * bo.GRID / fs)
            expect(abs(k * fs / (2 * bo.GRID) - st["peak_hz"]) < 1e-9 * fs and
                   (not math.isfinite(peak) or abs(g[k] - peak) <= 1e-8 * max(1, abs(peak))),
                   f"{w}: peak at {st['peak_hz']} Hz, where scipy gives {g[k]}")
        c = report["cascade"]
        stable = all(stage_verdict(s) == "stable" for s in stages)
        expect(c["stable"] == stable, f"{what}: cascade stable")
        if not stable:
            expect(c["peak_gain_db"] is None and c["peak_hz"] is None and
                   c["headroom_db"] is None, f"{what}: a cascade not stable has no gain: {c}")
            return
        total = bo.cascade_gain_db(stages)
        peak = float(np.nanmax(total))
        expect(close(c["peak_gain_db"], peak, 1e-8), f"{what}: cascade peak {c['peak_gain_db']}"
               f" vs scipy {peak}")
        k = round(c["peak_hz"] * 2 * bo.GRID / fs)
        expect(not math.isfinite(peak) or abs(total[k] - peak) <= 1e-8 * max(1, abs(peak)),
               f"{what}: cascade peak place")
        expect(close(c["headroom_db"], max(0.0, peak), 1e-8), f"{what}: headroom")

    with tempfile.TemporaryDirectory() as tmp:
        def write(name, text):
            path = os.path.join(tmp, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return path

        # scipy's designs as Kestrin holds them (float32), and the same with the feedback
        # signs flipped, as a miniDSP or CMSIS file loaded without conversion would be.
        for name, rows in bo.designs():
            stages = bo.float32_stages(bo.exact_stages([[repr(v) for v in r] for r in rows]))
            flipped = [[s[0], s[1], s[2], -s[3], -s[4]] for s in stages]
            for label, st, fs in ((name, stages, 48000.0), (name + " flipped", flipped, 44100.0)):
                f = write("design.txt", bo.kestrin_text(st))
                p = run(cli, f, "--json", "--fs", repr(fs))
                all_stable = all(bo.verdict(s[3], s[4]) == "stable" for s in st)
                expect(p.returncode == (0 if all_stable else 3), f"{label}: exit status", p)
                try:
                    report = strict_json(p.stdout)
                except ValueError as e:
                    expect(False, f"{label}: not strict JSON ({e})", p)
                    continue
                check_report(label, report, st, fs)
                if all_stable:
                    sos_peak = float(np.max(bo.sosfreqz_gain_db(st)))
                    expect(close(report["cascade"]["peak_gain_db"], sos_peak, 1e-8),
                           f"{label}: peak {report['cascade']['peak_gain_db']} vs sosfreqz "
                           f"{sos_peak}")
                if label.endswith("flipped") and not all_stable:
                    hinted = [s for s in report["stages"]
                              if s["stability"] != "stable" and s["flipped_feedback_stable"]]
                    expect(hinted, f"{label}: the hint names an unstable stage")
                    t = run(cli, f, "--fs", repr(fs))
                    expect(t.returncode == 3 and "other sign convention" in t.stdout and
                           "not stable" in t.stdout, f"{label}: the table gives the hint", t)

        # Hand-made stages with known verdicts; the expectations come from numpy's roots.
        cases = [
            ("stable", "0.5 0.2 0.1 -0.5 0.25\n", 0, ["stable"], [True]),
            ("marginal complex", "1 0 -1 -1 1\n", 3, ["marginal"], [False]),
            ("marginal real", "1 0 0 -1.5 0.5\n", 3, ["marginal"], [False]),
            ("unstable", "1 0 0 -2.5 1.5\n", 3, ["unstable"], [False]),
            ("sign flipped", "1 2 1 1.8 -0.9\n", 3, ["unstable"], [True]),
            ("one of two", "1 0 0 -0.5 0.25\n1 0 0 0.4 1.2\n", 3, ["stable", "unstable"],
             [True, False]),
            ("a0 = 0", "0 1 0 -0.5 0\n", 0, ["stable"], [True]),
            ("zero numerator", "0 0 0 0.5 0.1\n", 0, ["stable"], [True]),
            # A coefficient that is not a number: a verdict of its own, wherever it stands.
            ("nan gain", "nan 0 0 0 0\n", 3, ["non-finite"], [False]),
            ("infinite feedback", "1 0 0 inf 0\n", 3, ["non-finite"], [False]),
            ("nan beside stable", "1 0 0 -0.5 0.25\n1 0 nan -0.5 0.25\n", 3,
             ["stable", "non-finite"], [True, False]),
        ]
        for label, text, status, verdicts, hints in cases:
            f = write("case.txt", text)
            p = run(cli, f, "--json")
            if not expect(p.returncode == status, f"{label}: exit status", p):
                continue
            report = strict_json(p.stdout)
            got = [s["stability"] for s in report["stages"]]
            expect(got == verdicts, f"{label}: verdicts {got}")
            expect([s["flipped_feedback_stable"] for s in report["stages"]] == hints,
                   f"{label}: hints")
            stages = [[float(t) if not math.isfinite(float(t)) else
                       bo.nearest_float32(Fraction(t)) for t in line.split()]
                      for line in text.splitlines()]
            check_report(label, report, stages, 22050.0)
        # Infinities are null: a zero at half fs, a zero at infinity, no zero at all.
        report = strict_json(run(cli, write("c.txt", "1 2 1 -0.5 0.25\n"), "--json").stdout)
        expect(report["stages"][0]["nyquist_gain_db"] is None and
               report["cascade"]["stable"] and report["cascade"]["peak_gain_db"] is not None,
               "infinite gains are null")
        report = strict_json(run(cli, write("c.txt", "0 1 0 -0.5 0\n"), "--json").stdout)
        expect(report["stages"][0]["zeros"][1] == {"re": None, "im": None, "radius": None,
                                                   "hz": None}, "a zero at infinity is null")
        report = strict_json(run(cli, write("c.txt", "0 0 0 0.5 0\n"), "--json").stdout)
        expect(report["stages"][0]["zeros"] == [] and
               report["stages"][0]["dc_gain_db"] is None, "no zeros when the numerator is 0")

        # The table for people: verdicts, roots in Hz, the gains and the clipping warning.
        peak = bo.float32_stages(bo.exact_stages([[repr(v) for v in bo.rbj_peaking(1000, 2, 6)]]))
        f = write("peak.txt", bo.kestrin_text(peak))
        p = run(cli, f, "--fs", "48000")
        want_peak = float(np.nanmax(bo.cascade_gain_db(peak)))
        expect(p.returncode == 0 and "IIR 1: stable" in p.stdout and
               "it will clip" in p.stdout and ("%.2f dB" % want_peak) in p.stdout and
               "sampling frequency 48000 Hz, 1 stage" in p.stdout, "table of a peaking EQ", p)
        jp = strict_json(run(cli, f, "--fs", "48000", "--json").stdout)
        expect(abs(jp["cascade"]["peak_hz"] - 1000) < 48000 / (2 * bo.GRID),
               f"the peak lies at 1000 Hz: {jp['cascade']['peak_hz']}")
        expect(close(jp["cascade"]["peak_gain_db"], 6.0, 1e-4), "a +6 dB peak")
        p = run(cli, write("lp.txt", "0.25 0.5 0.25 0 0\n"))
        expect(p.returncode == 0 and "no full-scale sine exceeds full scale" in p.stdout and
               "sampling frequency 22050 Hz" in p.stdout, "table of a gentle low-pass", p)

        # A cascade that is not stable: the table says why and gives no gain or headroom,
        # though the sum of its stages' gains on the grid is far below 0 dB.
        for text, stage, why in (
                ("0.001 0 0 0 0\n1 0 0 1.8 -0.9\n", "IIR 2",
                 "a pole lies outside the unit circle, so the output grows without bound"),
                ("1 0 0 -1.5 0.5\n", "IIR 1",
                 "a pole lies on the unit circle, so the output can grow without bound"),
                ("1 0 0 1.8 -0.9\nnan 0 0 0 0\n", "IIR 1, IIR 2",
                 "a coefficient is not a finite number, so the output is not a number")):
            p = run(cli, write("u.txt", text))
            want = f"\ncascade: not stable ({stage}): {why}; no peak gain or headroom\n"
            expect(p.returncode == 3 and p.stdout.endswith(want) and
                   "full-scale" not in p.stdout and "peak gain" not in p.stdout.replace(
                       "no peak gain", "") and "  gain      none: " in p.stdout,
                   f"table of a cascade not stable ({text!r})", p)
        p = run(cli, write("n.txt", "nan 0 0 0 0\n"))
        expect(p.returncode == 3 and "IIR 1: non-finite\n" in p.stdout, "table: non-finite", p)

        # Standard input, and a comma-decimal locale.
        p = run(cli, "-", "--json", stdin="1 0 0 -0.5 0.25\n")
        expect(p.returncode == 0 and strict_json(p.stdout)["stages"][0]["b"] == [-0.5, 0.25],
               "standard input", p)
        env = dict(os.environ, LC_ALL="de_DE.UTF-8")
        q = subprocess.run([cli, "check", f, "--fs", "48000"], capture_output=True, text=True,
                           check=False, env=env)
        expect(q.stdout == run(cli, f, "--fs", "48000").stdout, "the locale changes nothing", q)

        # Files that cannot be used: status 1, one line naming the file.
        missing = os.path.join(tmp, "no-such.txt")
        blank = write("blank.txt", " \n\t\n")
        for bad in (missing, blank, tmp):
            p = run(cli, bad)
            expect(p.returncode == 1 and p.stderr.startswith("kestrin-cli: " + bad + ": ") and
                   p.stderr.count("\n") == 1 and not p.stdout, f"unusable {bad}", p)
        # "-" with standard input closed: a reason, not a crash.
        for verb in ("check", "convert"):
            p = subprocess.run(["/bin/bash", "-c", f'exec "$0" {verb} - <&-', cli],
                               capture_output=True, text=True, check=False)
            expect(p.returncode == 1 and
                   p.stderr.startswith("kestrin-cli: standard input: cannot open: ") and
                   p.stderr.count("\n") == 1 and not p.stdout,
                   f"{verb} of a closed standard input", p)
        for args in ([], [f, f], [f, "--fs"], [f, "--fs", "abc"], [f, "--fs", "0"],
                     [f, "--fs", "-8000"], [f, "--fs", "inf"], [f, "--fs", "8000,5"],
                     [f, "--fs", "1e-401"], [f, "--fs", "1e400"], [f, "--fs", "0x10"],
                     [f, "--bogus"], [f, "--json", "--json"]):
            p = run(cli, *args)
            expect(p.returncode == 2 and "usage:" in p.stderr and not p.stdout,
                   f"usage error {args}", p)

    for f in failures:
        print("FAILED:", f)
    print("all check checks passed" if not failures else f"{len(failures)} check checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
