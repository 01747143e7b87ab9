#!/usr/bin/env python3
"""Draws Kestrin's own icons and tool-bar strip as 16-colour images and prints them as the
C++ data in res/KestrinImages.inc. Run it from the project root after changing a picture:
    python3 res/make_images.py > res/KestrinImages.inc
Palette indices (hex): 0 black, 1 maroon, 2 green, 3 olive, 4 navy, 5 purple, 6 teal,
7 silver, 8 grey, 9 red, a lime, b yellow, c blue, d fuchsia, e aqua, f white; T transparent."""
import math


class Img:
    def __init__(self, w, h, fill="T"):
        self.w, self.h = w, h
        self.p = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.set(x, y, c)
                elif fill is not None:
                    self.set(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def rows(self):
        return ["".join(r) for r in self.p]


def chart_icon(size):
    """A white chart card: dotted grid, a red low-pass gain curve and a green phase curve."""
    im = Img(size, size)
    m = 1 if size == 32 else 0
    im.rect(m, m, size - 1 - m, size - 1 - m, "0", fill="f")
    step = 6 if size == 32 else 5
    for g in range(m + step, size - 1 - m, step):
        for t in range(m + 1, size - 1 - m, 2):
            im.set(g, t, "8")
            im.set(t, g, "8")
    x0, x1 = m + 2, size - 3 - m
    top, bottom = m + 4, size - 4 - m
    prev = None
    for x in range(x0, x1 + 1):
        f = (x - x0) / (x1 - x0)
        gain = 1.0 / math.sqrt(1.0 + (f / 0.45) ** 8)
        y = round(bottom - (bottom - top) * gain)
        if prev is not None:
            im.line(x - 1, prev, x, y, "9")
        prev = y
    prev = None
    for x in range(x0, x1 + 1):
        f = (x - x0) / (x1 - x0)
        y = round((top + bottom) / 2 + (bottom - top) / 3 * math.tanh(4 * (f - 0.45)))
        if prev is not None:
            im.line(x - 1, prev, x, y, "2")
        prev = y
    return im


def wave_page_icon(size):
    """A page with a folded corner and a blue wave across it."""
    im = Img(size, size)
    s = size / 32
    l, r, t, b, fold = round(5 * s), round(26 * s), round(1 * s), size - 1 - round(1 * s), round(6 * s)
    for y in range(t, b + 1):
        for x in range(l, r + 1):
            if x - (r - fold) > y - t:
                continue
            edge = x in (l, r) or y in (t, b) or x - (r - fold) == y - t
            im.set(x, y, "0" if edge else "f")
    im.line(r - fold, t, r - fold, t + fold, "0")
    im.line(r - fold, t + fold, r, t + fold, "0")
    prev = None
    for x in range(l + 2, r - 1):
        y = round((t + b) / 2 + (b - t) / 4 * math.sin((x - l) / (r - l) * 2.5 * math.pi))
        if prev is not None:
            im.line(x - 1, prev, x, y, "c")
        prev = y
    return im


def toolbar_strip():
    """Eight 16x15 buttons on silver: new, open, save, cut, copy, paste, print, about."""
    im = Img(128, 15, fill="7")

    def page(ox, x0, y0, x1, y1):
        im.rect(ox + x0, y0, ox + x1, y1, "0", fill="f")

    ox = 0  # new: a blank page
    page(ox, 3, 1, 11, 13)
    im.line(ox + 9, 1, ox + 11, 3, "0")
    ox = 16  # open: a yellow folder
    im.rect(ox + 1, 4, ox + 13, 12, "0", fill="b")
    im.rect(ox + 1, 2, ox + 6, 4, "0", fill="b")
    ox = 32  # save: a navy disk with a white label
    im.rect(ox + 2, 1, ox + 13, 13, "0", fill="4")
    im.rect(ox + 4, 1, ox + 11, 6, "0", fill="f")
    im.rect(ox + 5, 9, ox + 10, 13, "0", fill="7")
    ox = 48  # cut: scissors
    im.line(ox + 4, 1, ox + 10, 9, "0")
    im.line(ox + 11, 1, ox + 5, 9, "0")
    im.rect(ox + 2, 9, ox + 5, 12, "4")
    im.rect(ox + 9, 9, ox + 12, 12, "4")
    ox = 64  # copy: two pages
    page(ox, 1, 1, 8, 9)
    page(ox, 6, 5, 13, 13)
    ox = 80  # paste: a clipboard under a page
    im.rect(ox + 1, 2, ox + 10, 13, "0", fill="3")
    im.rect(ox + 4, 1, ox + 7, 3, "0", fill="8")
    page(ox, 7, 6, 13, 13)
    ox = 96  # print: a printer with a page
    page(ox, 4, 1, 11, 6)
    im.rect(ox + 1, 6, ox + 14, 11, "0", fill="8")
    im.rect(ox + 3, 11, ox + 12, 13, "0", fill="f")
    im.set(ox + 12, 8, "a")
    ox = 112  # about: a navy question mark
    for x, y in [(5, 3), (6, 2), (7, 2), (8, 2), (9, 3), (10, 4), (10, 5), (9, 6), (8, 7),
                 (7, 8), (7, 9), (7, 12), (8, 12), (7, 11), (8, 11)]:
        im.set(ox + x, y, "4")
        im.set(ox + x + 1 if (x, y) in [(7, 8), (7, 9)] else ox + x, y, "4")
    return im


def emit(name, im):
    print(f"// {im.w}x{im.h}")
    print(f"inline constexpr std::string_view {name} =")
    for row in im.rows():
        print(f'    "{row}"')
    print("    ;")


print("// Generated by res/make_images.py: Kestrin's own pictures, 16 colours. Do not edit.")
emit("kIcon128Large", chart_icon(32))
emit("kIcon128Small", chart_icon(16))
emit("kIcon129Large", wave_page_icon(32))
emit("kIcon129Small", wave_page_icon(16))
emit("kToolBar128", toolbar_strip())
