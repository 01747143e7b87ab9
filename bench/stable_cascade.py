#!/usr/bin/python3
"""The benchmarks' cascade for the peers and the scripts: eight stable sections, poles at
radius 0.95 spread over the band, zeros on the circle (the C++ benchmarks take the same
from StableCascade.h).

Usage: stable_cascade.py OUT [COUNT]   writes the first COUNT sections (default 8) to OUT as
                                       a coefficient file, "%.9g" each.
"""

import math
import sys


def sections(count=8):
    """The first count sections, each (a0, a1, a2, b1, b2)."""
    rows = []
    for i in range(count):
        angle = 0.2 + 0.35 * i
        rows.append((0.05, -0.1 * math.cos(angle + 0.3), 0.05, -2.0 * 0.95 * math.cos(angle),
                     0.95 * 0.95))
    return rows


def write_coefficients(path, count=8):
    with open(path, "w", encoding="ascii") as f:
        for row in sections(count):
            f.write(" ".join(f"{v:.9g}" for v in row) + "\n")


if __name__ == "__main__":
    write_coefficients(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 8)
