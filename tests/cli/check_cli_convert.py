"""kestrin-cli convert against scipy designs exported by this test in every format, checked
with exact rational arithmetic: each written value must be the float32 nearest to the exact
quotient of the numbers as written. Also the recognition of formats, the warnings about
32-bit rounding, round trips through every format, and every way to refuse an input.
Usage: check_cli_convert.py KESTRIN_CLI SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import biquad_oracle as bo  # noqa: E402

FORMATS = ["kestrin", "sos", "sox", "minidsp", "cmsis"]


def run(cli, *args, stdin=None, env=None):
    return subprocess.run([cli, "convert", *args], input=stdin, capture_output=True, text=True,
                          check=False, env=env)


def parse_kestrin_output(text):
    """The stages of convert's kestrin output and its closing comment line."""
    lines = text.splitlines()
    # Each text as the float it reads back as, exactly (the reader rounds once to 32 bits).
    stages = [[bo.nearest_float32(Fraction(t)) for t in line.split(" ")] for line in lines[:-1]]
    return stages, lines[-1] if lines else ""


def decimal_of(x):
    """The exact decimal text of a Fraction whose denominator divides a power of ten."""
    digits = 0
    while (x * 10 ** digits).denominator != 1:
        digits += 1
    n = x * 10 ** digits
    sign = "-" if n < 0 else ""
    text = str(abs(n.numerator)).rjust(digits + 1, "0")
    return sign + (text[:-digits] + "." + text[-digits:] if digits else text)


def main():
    cli, source = sys.argv[1], sys.argv[2]
    failures = []

    def expect(cond, what, proc=None):
        if not cond:
            extra = "" if proc is None else (f": status {proc.returncode}, out "
                                            f"{proc.stdout[:300]!r}, err {proc.stderr!r}")
            failures.append(what + extra)
        return cond

    def check_stages(what, proc, want32, fmt, name):
        if not expect(proc.returncode == 0, what, proc):
            return
        got, comment = parse_kestrin_output(proc.stdout)
        expect(comment.startswith("# ") and fmt in comment and name in comment,
               f"{what}: closing comment {comment!r}")
        if not expect(len(got) == len(want32), f"{what}: {len(got)} stages, want {len(want32)}"):
            return
        for i, (g, w) in enumerate(zip(got, want32)):
            for k in range(5):
                ok = bo.f32_bits(g[k]) == bo.f32_bits(w[k])
                expect(ok, f"{what}: stage {i + 1} value {k}: {g[k]!r}, want {w[k]!r}")
        # Nine significant digits at most, each reading back as its float.
        for line in proc.stdout.splitlines()[:-1]:
            for t in line.split(" "):
                digits = t.lstrip("-").split("e")[0].replace(".", "").lstrip("0")
                expect(len(digits) <= 9, f"{what}: {t!r} has more than nine digits")

    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        def write(name, text):
            with open(path(name), "w", encoding="utf-8") as f:
                f.write(text)
            return path(name)

        # Every design in every format, with and without --from.
        for name, rows in bo.designs():
            rng = bo.rng_for(name)
            scaled = bo.rows_as_text(rows, rng, scale_a0=True)
            plain = bo.rows_as_text(rows, rng)
            norm = bo.normalised_texts(rows, rng)
            exports = {
                "sos": (bo.write_sos(scaled, rng), bo.exact_stages(scaled)),
                "sos-a0-1": (bo.write_sos(plain, rng), bo.exact_stages(plain)),
                "sox": (bo.write_sox(scaled, rng), bo.exact_stages(scaled)),
                "minidsp": (bo.write_minidsp(norm), bo.exact_from_normalised(norm)),
                "cmsis": (bo.write_cmsis(norm, rng), bo.exact_from_normalised(norm)),
                "kestrin": (bo.write_kestrin(norm), bo.exact_from_normalised(norm)),
            }
            for label, (text, exact) in exports.items():
                fmt = label.split("-")[0]
                want = bo.float32_stages(exact)
                f = write(f"{name}.{label}.txt", text)
                what = f"{name} as {label}"
                check_stages(what + " --from", run(cli, "--from", fmt, f), want, fmt, f)
                # Every export starts with a comment or a word, so none is ambiguous.
                check_stages(what + " recognised", run(cli, f), want, fmt, f)

            # Through every format and back: the same float32 stages.
            src = write(f"{name}.roundtrip.txt", bo.write_sos(scaled, rng))
            want = bo.float32_stages(bo.exact_stages(scaled))
            for to in FORMATS:
                mid = run(cli, "--from", "sos", "--to", to, src)
                if not expect(mid.returncode == 0, f"{name} to {to}", mid):
                    continue
                back = run(cli, "--from", to, "-", stdin=mid.stdout)
                check_stages(f"{name} via {to}", back, want, to, "standard input")

            # The warnings about 32-bit coefficients, stage by stage.
            exact = bo.exact_stages(scaled)
            f32 = bo.float32_stages(exact)
            p = run(cli, "--from", "sos", src)
            for i, (e, s) in enumerate(zip(exact, f32)):
                pe = np.roots([1.0, float(e[3]), float(e[4])])
                ps = np.roots([1.0, s[3], s[4]])
                shift = min(max(abs(pe[0] - ps[0]), abs(pe[1] - ps[1])),
                            max(abs(pe[0] - ps[1]), abs(pe[1] - ps[0])))
                named = f"warning: stage {i + 1}: rounding to 32-bit floats moves a pole" \
                    in p.stderr
                if shift > 1.1e-6:
                    expect(named, f"{name}: stage {i + 1} moves {shift:.3g}, no warning", p)
                elif shift < 0.9e-6:
                    expect(not named, f"{name}: stage {i + 1} moves {shift:.3g}, warned", p)
            if name == "ellip4-lowpass-100hz":
                expect("moves a pole" in p.stderr, "the 100 Hz elliptic design warns", p)

        # Values just beside the midpoint of two floats, where rounding to a double first
        # (or dividing in double) lands on the midpoint and then on the wrong float.
        rng = bo.rng_for("midpoints")
        near = []
        for i in range(5 * 6):
            sign = 1 if i % 2 else -1
            f = np.float32(rng.uniform(0.05, 1.9) * sign)
            lo = Fraction(float(f))
            hi = Fraction(float(np.nextafter(f, np.float32(np.inf * sign))))
            mid = (lo + hi) / 2
            above = Fraction(1, 10 ** 40) * (1 if (i // 2) % 2 else -1)
            near.append(mid + above * sign)
        plain = [[decimal_of(v) for v in near[6 * r:6 * r + 6]] for r in range(5)]
        for r in plain:
            r[3] = "1"
        scaled = [[decimal_of(Fraction(t) * 3) for t in r] for r in plain]
        for r in scaled:
            r[3] = "3"
        hard = {
            "sos": (bo.write_sos(scaled, rng), bo.exact_stages(scaled)),
            "sox": (bo.write_sox(scaled, rng), bo.exact_stages(scaled)),
            "minidsp": (bo.write_minidsp(plain), bo.exact_from_normalised(plain)),
            "cmsis": (bo.write_cmsis(plain, rng), bo.exact_from_normalised(plain)),
            "kestrin": (bo.write_kestrin(plain), bo.exact_from_normalised(plain)),
        }
        for fmt, (text, exact) in hard.items():
            f = write(f"midpoints.{fmt}.txt", text)
            want = bo.float32_stages(exact)
            twice = [[float(np.float32(float(v))) for v in st] for st in exact]
            expect(want != twice, f"midpoints as {fmt}: the case tells double rounding apart")
            check_stages(f"midpoints as {fmt}", run(cli, "--from", fmt, f), want, fmt, f)

        # Stable as given, not with 32-bit values: complex poles with b2 just below 1, and
        # real poles where rounding b1 pushes one beyond the circle.
        cases = [("0.5 0 -0.5 1 -1.2 0.99999998", "marginal")]
        for k in range(2, 100):
            # Real poles 1 - k * 1e-9 and 0.1, the coefficients written exactly.
            p1 = Fraction(1) - Fraction(k, 10 ** 9)
            b1 = decimal_of(-(p1 + Fraction(1, 10)))
            b2 = decimal_of(p1 * Fraction(1, 10))
            exact_ok = bo.verdict(float(Fraction(b1)), float(Fraction(b2))) == "stable"
            s1, s2 = bo.nearest_float32(Fraction(b1)), bo.nearest_float32(Fraction(b2))
            if exact_ok and bo.verdict(s1, s2) == "unstable":
                cases.append((f"1 0 0 1 {b1} {b2}", "unstable"))
                break
        expect(len(cases) == 2, "found a section that 32-bit rounding makes unstable")
        for row, after in cases:
            f = write("edge.sos", "1 0 0 1 0 0.25\n" + row + "\n")
            p = run(cli, "--from", "sos", f)
            expect(p.returncode == 0 and
                   f"stage 2: stable as given, but {after} with 32-bit coefficients" in p.stderr
                   and "stage 1" not in p.stderr, f"stable to {after}: {row}", p)

        # The output file, and standard input and output.
        src = write("two.sos", "0.5 1 0.5 2 -1 0.5\n1 -2 1 1 -1.8 0.81\n")
        out = path("out.txt")
        p = run(cli, src, out)
        expect(p.returncode == 0 and not p.stdout, "written to a file", p)
        with open(out, encoding="utf-8") as f:
            written = f.read()
        expect(written == run(cli, src).stdout, "the file holds what standard output shows")
        p = run(cli, "--from", "sos", "-", "-", stdin=open(src, encoding="utf-8").read())
        expect(p.returncode == 0 and p.stdout == written.replace(src, "standard input"),
               "standard input to standard output", p)
        env = dict(os.environ, LC_ALL="de_DE.UTF-8")
        p = run(cli, src, env=env)
        expect(p.returncode == 0 and p.stdout == written, "a comma-decimal locale changes nothing",
               p)
        # What the window reads from the file is exactly the converted floats.
        stages = subprocess.run([cli, "stages", out], capture_output=True, text=True, check=False)
        got = [list(map(float, line.split())) for line in stages.stdout.splitlines()[1:3]]
        want = bo.float32_stages(bo.exact_stages([["0.5", "1", "0.5", "2", "-1", "0.5"],
                                                  ["1", "-2", "1", "1", "-1.8", "0.81"]]))
        expect(stages.stdout.splitlines()[0] == "2" and got == want,
               f"the reader takes the written file as the exact floats: {got} vs {want}")

        # Refusals: exit 1, one line naming the file and the cause, nothing written.
        nine = "\n".join(["0.1 0.2 0.1 1 -0.5 0.25"] * 9) + "\n"
        bad = [
            ("too many sections", nine, None, ["9 sections", "at most 8"]),
            ("too many sox effects", "biquad 1 0 0 1 0 0 " * 9, None, ["9 sections"]),
            ("a0 = 0 in sos", "1 0 0 1 0 0\n0.5 0.1 0 0 0.2 0\n", None,
             ["line 2", "section 2", "a0 = 0"]),
            ("a0 = 0 in sox", "sox a.wav b.wav biquad 1 2 1 0.0 0.5 0.2\n", None, ["a0 = 0"]),
            ("an effect other than biquad", "sox a.wav b.wav biquad 1 0 0 1 0 0 gain -3\n",
             None, ["'gain'", "only biquad"]),
            ("an unknown effect", "biquad 1 0 0 1 0 0 frobnicate 2\n", None,
             ["'frobnicate'", "not a SoX effect"]),
            ("a truncated sos row", "0.1 0.2 0.1 1 -0.5 0.25\n0.1 0.2 0.1 1 -0.5\n", None,
             ["line 2", "5 numbers", "six"]),
            ("a truncated sox effect", "biquad 0.1 0.2 0.1 1 -0.5\n", None,
             ["biquad effect 1", "5 of its six"]),
            ("a truncated minidsp section", "biquad1,\nb0=1,\nb1=0,\nb2=0,\na1=0.5,\n", None,
             ["biquad1", "lacks a2"]),
            ("a truncated cmsis array", "{0.1f, 0.2f, 0.1f, 0.5f, -0.25f, 0.3f, 0.1f};\n",
             None, ["7 numbers", "2 of its five"]),
            ("a truncated kestrin file", "1 0 0 0 0\n1 0 0\n", "kestrin",
             ["8 numbers", "3 of its five"]),
            ("an ambiguous file", "\n".join(["0.1 0.2 0.1 1 -0.5 0.25"] * 5) + "\n", None,
             ["more than one format", "kestrin", "sos", "--from"]),
            ("nothing of any format", "hello world\n", None, ["not coefficients"]),
            ("an empty file", "", None, ["not coefficients"]),
            ("a word in a sos file", "0.1 0.2 0.1 1 -0.5 0.25\n0.1 x 0.1 1 -0.5 0.25\n", None,
             ["line 2", "'x' is not a number"]),
            ("not this format", "biquad 1 0 0 1 0 0\n", "sos", ["'biquad' is not a number"]),
            ("beyond float range", "1e39 0 0 1 0 0\n", None, ["beyond the range"]),
            ("a huge exponent", "1e999999999 0 0 1 0 0\n", "sos", ["out of range"]),
            ("an unclosed comment", "/* 1, 0, 0, 0, 0\n", None, ["unclosed comment"]),
        ]
        for what, text, fmt, words in bad:
            f = write("bad.txt", text)
            target = path("kept.txt")
            with open(target, "w", encoding="utf-8") as fh:
                fh.write("old")
            args = (["--from", fmt] if fmt else []) + [f, target]
            p = run(cli, *args)
            ok = (p.returncode == 1 and not p.stdout and p.stderr.count("\n") == 1 and
                  p.stderr.startswith("kestrin-cli: " + f + ": ") and
                  all(w in p.stderr for w in words))
            expect(ok, f"refused: {what} (wants {words})", p)
            with open(target, encoding="utf-8") as fh:
                expect(fh.read() == "old", f"{what}: the output file is left alone")
        p = run(cli, "--from", "sos", "-", stdin=nine)
        expect(p.returncode == 1 and p.stderr.startswith("kestrin-cli: standard input: "),
               "standard input named as such", p)

        missing = path("no-such.txt")
        p = run(cli, missing)
        expect(p.returncode == 1 and missing in p.stderr and p.stderr.count("\n") == 1,
               "missing input", p)
        p = run(cli, tmp)
        expect(p.returncode == 1 and tmp in p.stderr, "a folder as input", p)
        p = run(cli, src, os.path.join(tmp, "no-such-folder", "x.txt"))
        expect(p.returncode == 1 and "no-such-folder" in p.stderr and not p.stdout,
               "unwritable output", p)

        for args in ([], ["--from"], ["--from", "matlab", src], ["--to", "csv", src],
                     ["--from", "sos", "--from", "sos", src], ["--bogus", src],
                     [src, out, "third"]):
            p = run(cli, *args)
            expect(p.returncode == 2 and "usage:" in p.stderr and not p.stdout,
                   f"usage error {args}", p)

        # Every stage that is not stable as written is warned of, whatever the cause: here
        # each design's rows saved with the denominator first (a0 a1 a2 b0 b1 b2), so the
        # stages' poles are the design's zeros, on or near the unit circle. The verdict is
        # Jury's exact test on the written values: z^2 + b1 z + b2 has both roots inside the
        # circle if and only if |b2| < 1 and |b1| < 1 + b2.
        def jury_stable(b1, b2):
            return abs(b2) < 1 and abs(b1) < 1 + b2

        def max_radius(b1, b2):
            return max(abs(r) for r in np.roots([1.0, float(b1), float(b2)]))

        def written_stages(to, out):
            rows = [ln.split() for ln in out.splitlines() if ln and not ln.startswith("#")]
            if to == "kestrin":
                return [(Fraction(float(r[3])), Fraction(float(r[4]))) for r in rows]
            return [(Fraction(r[4]) / Fraction(r[3]), Fraction(r[5]) / Fraction(r[3]))
                    for r in rows]

        warned_any = 0
        for name, rows in bo.designs():
            rng = bo.rng_for(name)
            swapped = [row[3:] + row[:3] for row in bo.rows_as_text(rows, rng)]
            f = write(f"{name}.swapped.txt", bo.write_sos(swapped, rng))
            for to in ("kestrin", "sos"):
                p = run(cli, "--from", "sos", "--to", to, f)
                if not expect(p.returncode == 0 and p.stdout, f"{name} swapped to {to}", p):
                    continue
                lines = p.stderr.splitlines()
                expect(all(ln.startswith(f"kestrin-cli: {f}: warning: stage ") for ln in lines),
                       f"{name} swapped to {to}: warning lines", p)
                for i, (b1, b2) in enumerate(written_stages(to, p.stdout)):
                    head = f"kestrin-cli: {f}: warning: stage {i + 1}: "
                    mine = [ln for ln in lines if ln.startswith(head) and "grow" in ln]
                    if not jury_stable(b1, b2):
                        warned_any += 1
                        expect(len(mine) == 1 and ("marginal" in mine[0] or
                                                   "unstable" in mine[0]),
                               f"{name} swapped to {to}: stage {i + 1} not stable, {mine}", p)
                    elif max_radius(b1, b2) < 1 - 1e-6:
                        expect(not mine, f"{name} swapped to {to}: stage {i + 1} is stable", p)
            # The rows as designed: no stage is warned of as unstable.
            p = run(cli, "--from", "sos", "--to", "sos", write(f"{name}.sos.txt",
                                                               bo.write_sos(
                                                                   bo.rows_as_text(rows, rng),
                                                                   rng)))
            expect(p.returncode == 0 and "grow" not in p.stderr, f"{name}: stable rows", p)
        expect(warned_any > 20, f"only {warned_any} stages not stable among the swapped rows")

        # Far below the smallest double a number is 0, as in the C library; far above, it
        # is refused (above).
        zero = run(cli, "--from", "sos", "-", stdin="0 0.5 0 1 0 0\n")
        for tiny in ("1e-400", "1e-401", "-1e-401", "7e-99999"):
            p = run(cli, "--from", "sos", "-", stdin=f"{tiny} 0.5 0 1 {tiny} 0\n")
            expect(p.returncode == 0 and p.stdout == zero.stdout and not p.stderr,
                   f"{tiny} is 0", p)

        # The examples of the README convert as they say.
        examples = os.path.join(source, "examples")
        for fname, fmt in (("scipy-sos.txt", "sos"), ("sox-chain.txt", "sox"),
                           ("minidsp-export.txt", "minidsp"), ("cmsis-coeffs.h", "cmsis")):
            p = run(cli, os.path.join(examples, fname))
            if expect(p.returncode == 0, f"example {fname}", p):
                expect(f"from {fmt}: " in p.stdout.splitlines()[-1], f"example {fname} format")

    for f in failures:
        print("FAILED:", f)
    print("all convert checks passed" if not failures else f"{len(failures)} convert checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
