"""kestrin-cli draw poles as a process: the PNG's pixels against the roots numpy finds (each
stage's x and o where the documented scale puts them, in one colour a stage, the unit
circle), the texts of the SVG (legend, scale, multiplicities), a PDF, and the errors.
Usage: check_cli_draw_poles.py KESTRIN_CLI"""

import math
import os
import subprocess
import sys
import tempfile
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import biquad_oracle as bo  # noqa: E402
from check_cli_draw import png_pixels, svg_texts  # noqa: E402

X0, Y0, SIDE = 60, 70, 420  # the plot area of the picture
HALF = SIDE // 2
WHITE, BLACK = (255, 255, 255), (0, 0, 0)

# Roots chosen apart from each other so that no mark covers another's test pixels.
FILES = {
    "three stages": [
        "1 2 1 -1 0.5",      # poles 0.5 +- 0.5i, a double zero at -1
        "1 0 1 -0.6 -0.27",  # poles 0.9 and -0.3, zeros +-i
        "1 -2.5 1 0 0.64",   # poles +-0.8i, zeros 2 and 0.5: the view grows to 2.2
    ],
    "inside the circle": [
        "0.2 0 -0.2 -0.2 0.5",  # zeros +-1
        "1 1 0.5 -0.3 0.2",     # zeros -0.5 +- 0.5i
        "1 0 0.25 0.5 0.3",     # zeros +-0.5i
    ],
}


def main():
    cli = sys.argv[1]
    failures = []

    def expect(cond, what, proc=None):
        if not cond:
            extra = "" if proc is None else f": status {proc.returncode}, err {proc.stderr!r}"
            failures.append(what + extra)
        return cond

    def draw(*args):
        return subprocess.run([cli, "draw", "poles", *args], capture_output=True, text=True,
                              check=False)

    with tempfile.TemporaryDirectory() as tmp:
        for label, lines in FILES.items():
            coeff = os.path.join(tmp, "c.txt")
            with open(coeff, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            stages = [[bo.nearest_float32(Fraction(t)) for t in line.split()] for line in lines]
            poles = [bo.roots(1.0, s[3], s[4]) for s in stages]
            zeros = [bo.roots(s[0], s[1], s[2]) for s in stages]
            extent = 1.1 * max([1.0] + [max(abs(r.real), abs(r.imag))
                                        for rs in poles + zeros for r in rs])
            units = HALF / extent

            def at(r):
                return (X0 + math.trunc(HALF + r.real * units),
                        Y0 + math.trunc(HALF - r.imag * units))

            png = os.path.join(tmp, "p.png")
            p = draw("--coeff", coeff, "-o", png)
            if not expect(p.returncode == 0 and not p.stderr, f"{label}: png", p):
                continue
            w, h, px = png_pixels(png)
            expect((w, h) == (720, 560), f"{label}: size {(w, h)}")
            colours = []
            for i in range(len(stages)):
                seen = set()
                for r in poles[i]:
                    x, y = at(r)
                    # The x: both diagonals, two units out from the centre.
                    for dx, dy in ((2, 2), (-2, -2), (2, -2), (-2, 2)):
                        seen.add(px[y + dy][x + dx])
                for r in zeros[i]:
                    x, y = at(r)
                    # The o: its ring at four units, its centre left blank.
                    seen.update({px[y][x + 4], px[y][x - 4], px[y - 4][x], px[y + 4][x]})
                    expect(px[y][x] != px[y][x + 4] or (x, y) == (X0 + HALF, Y0 + HALF),
                           f"{label}: stage {i + 1}: the o at {x, y} is hollow")
                expect(len(seen) == 1 and seen.isdisjoint({WHITE, BLACK}),
                       f"{label}: stage {i + 1}: marks in one colour of its own: {seen}")
                colours.append(seen.pop() if len(seen) == 1 else None)
            expect(len(set(colours)) == len(colours), f"{label}: a colour a stage: {colours}")

            # The unit circle, at the scale that holds every root.
            misses = 0
            for k in range(0, 360, 5):
                a = math.radians(k)
                cx = X0 + HALF + math.cos(a) * units
                cy = Y0 + HALF - math.sin(a) * units
                near = [px[int(cy) + dy][int(cx) + dx] for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
                misses += not any(c not in (WHITE,) and c[0] == c[1] == c[2] and c != BLACK
                                  for c in near)
            expect(misses == 0, f"{label}: the unit circle is missing at {misses} of 72 angles")
            # Nothing grey drawn far inside the circle except the axes.
            r_in = units * 0.5
            expect(px[int(Y0 + HALF - r_in * 0.7)][int(X0 + HALF + r_in * 0.7)] == WHITE,
                   f"{label}: the inside of the circle is blank")

            svg = os.path.join(tmp, "p.svg")
            if expect(draw("--coeff", coeff, "-o", svg).returncode == 0, f"{label}: svg"):
                texts = svg_texts(svg)
                for i in range(len(stages)):
                    expect(f"IIR {i + 1}" in texts, f"{label}: legend IIR {i + 1} in {texts}")
                expect("IIR %d" % (len(stages) + 1) not in texts, f"{label}: no extra legend")
                expect("%.2f" % extent in texts and "%.2f" % -extent in texts,
                       f"{label}: scale {extent:.2f} in {texts}")
                everything = [r for rs in zeros for r in rs]
                doubles = sum(1 for r in everything if abs(r + 1) < 1e-6)
                if doubles > 1:
                    expect(str(doubles) in texts, f"{label}: multiplicity {doubles} of -1")
            pdf = os.path.join(tmp, "p.pdf")
            if expect(draw("--coeff", coeff, "-o", pdf, "--page").returncode == 0,
                      f"{label}: pdf"):
                with open(pdf, "rb") as f:
                    expect(f.read(5) == b"%PDF-", f"{label}: a PDF")

        # Errors: no coefficient file is a usage error; a file that cannot be read, status 1.
        p = draw("-o", os.path.join(tmp, "x.png"))
        expect(p.returncode == 2 and "--coeff" in p.stderr, "poles without --coeff", p)
        missing = os.path.join(tmp, "no-such.txt")
        p = draw("--coeff", missing, "-o", os.path.join(tmp, "x.png"))
        expect(p.returncode == 1 and missing in p.stderr, "missing coefficient file", p)
        expect(not os.path.exists(os.path.join(tmp, "x.png")), "nothing written on errors")

    for f in failures:
        print("FAILED:", f)
    print("all pole-zero checks passed" if not failures else f"{len(failures)} checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
