#!/usr/bin/env python3
"""Draws Kestrin's own icons and tool-bar strip, and the application icon for the desktop.

    python3 res/make_images.py > res/KestrinImages.inc
        the 16-colour images as C++ data; run it from the project root after changing a
        picture.
    python3 res/make_images.py --icon-png SIZE OUT.png
        application icon 128 as a SIZE x SIZE PNG for the desktop's icon theme: at 16 and 32
        pixels exactly the program's own images, at other sizes the same design drawn
        smoothly.
    python3 res/make_images.py --icon-svg OUT.svg
        the same design as a scalable picture.

The 16-colour images use palette indices (hex): 0 black, 1 maroon, 2 green, 3 olive, 4 navy,
5 purple, 6 teal, 7 silver, 8 grey, 9 red, a lime, b yellow, c blue, d fuchsia, e aqua,
f white; T transparent. The PNG and SVG files are written deterministically (no time
stamps), so a build makes the same bytes every time."""
import math
import struct
import sys
import zlib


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


class ChartGeometry:
    """The layout of the chart card of application icon 128 on a size x size pixel grid
    (the design is made for 16 and 32): card margin, grid step, the plot's box, and the two
    curves as unrounded rows of a pixel column."""

    def __init__(self, size):
        self.size = size
        self.m = 1 if size == 32 else 0
        self.step = 6 if size == 32 else 5
        self.x0, self.x1 = self.m + 2, size - 3 - self.m
        self.top, self.bottom = self.m + 4, size - 4 - self.m

    def grid_lines(self):
        return range(self.m + self.step, self.size - 1 - self.m, self.step)

    def grid_dots(self):
        return range(self.m + 1, self.size - 1 - self.m, 2)

    def gain_row(self, x):
        f = (x - self.x0) / (self.x1 - self.x0)
        gain = 1.0 / math.sqrt(1.0 + (f / 0.45) ** 8)
        return self.bottom - (self.bottom - self.top) * gain

    def phase_row(self, x):
        f = (x - self.x0) / (self.x1 - self.x0)
        middle, third = (self.top + self.bottom) / 2, (self.bottom - self.top) / 3
        return middle + third * math.tanh(4 * (f - 0.45))


def chart_icon(size):
    """A white chart card: dotted grid, a red low-pass gain curve and a green phase curve."""
    im = Img(size, size)
    g = ChartGeometry(size)
    m = g.m
    im.rect(m, m, size - 1 - m, size - 1 - m, "0", fill="f")
    for line in g.grid_lines():
        for t in g.grid_dots():
            im.set(line, t, "8")
            im.set(t, line, "8")
    for row, colour in ((g.gain_row, "9"), (g.phase_row, "2")):
        prev = None
        for x in range(g.x0, g.x1 + 1):
            y = round(row(x))
            if prev is not None:
                im.line(x - 1, prev, x, y, colour)
            prev = y
    return im


def chart_shapes():
    """Application icon 128's design as shapes on a 32 x 32 unit square, for the smooth
    pictures: ("rect", colour, x0, y0, x1, y1) fills a box, ("line", colour, width, points)
    strokes a polyline with round joins and ends. A pixel of the 32 x 32 image is a unit
    square, so a curve runs through the pixel centres that the image's curve rounds to."""
    g = ChartGeometry(32)
    m, last = g.m, 31 - g.m
    shapes = [("rect", "0", m, m, last + 1, last + 1),
              ("rect", "f", m + 1, m + 1, last, last)]
    for line in g.grid_lines():
        for t in g.grid_dots():
            shapes.append(("rect", "8", line, t, line + 1, t + 1))
            shapes.append(("rect", "8", t, line, t + 1, line + 1))
    steps = 8  # points a pixel column: smooth at 256 pixels
    for row, colour in ((g.gain_row, "9"), (g.phase_row, "2")):
        points = []
        for i in range((g.x1 - g.x0) * steps + 1):
            x = g.x0 + i / steps
            points.append((x + 0.5, row(x) + 0.5))
        shapes.append(("line", colour, 1.0, points))
    return shapes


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


PALETTE = {
    "0": (0x00, 0x00, 0x00), "1": (0x80, 0x00, 0x00), "2": (0x00, 0x80, 0x00),
    "3": (0x80, 0x80, 0x00), "4": (0x00, 0x00, 0x80), "5": (0x80, 0x00, 0x80),
    "6": (0x00, 0x80, 0x80), "7": (0xC0, 0xC0, 0xC0), "8": (0x80, 0x80, 0x80),
    "9": (0xFF, 0x00, 0x00), "a": (0x00, 0xFF, 0x00), "b": (0xFF, 0xFF, 0x00),
    "c": (0x00, 0x00, 0xFF), "d": (0xFF, 0x00, 0xFF), "e": (0x00, 0xFF, 0xFF),
    "f": (0xFF, 0xFF, 0xFF),
}


def image_rgba(im):
    """A 16-colour image as rows of (r, g, b, a)."""
    return [[(0, 0, 0, 0) if c == "T" else PALETTE[c] + (255,) for c in row] for row in im.p]


def render_shapes(shapes, size, ss=4):
    """Draws the shapes of a 32-unit design onto size x size pixels, each pixel's coverage
    measured exactly for boxes and on ss x ss samples for lines; returns rows of
    (r, g, b, a) with straight alpha."""
    unit = size / 32
    # Premultiplied colour and alpha, in 0..1.
    acc = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]

    def blend(x, y, colour, coverage):
        if coverage <= 0.0:
            return
        p = acc[y][x]
        keep = 1.0 - coverage
        for i in range(3):
            p[i] = colour[i] / 255 * coverage + p[i] * keep
        p[3] = coverage + p[3] * keep

    for shape in shapes:
        colour = PALETTE[shape[1]]
        if shape[0] == "rect":
            x0, y0, x1, y1 = (v * unit for v in shape[2:])
            for y in range(max(0, math.floor(y0)), min(size, math.ceil(y1))):
                cy = min(y + 1, y1) - max(y, y0)
                for x in range(max(0, math.floor(x0)), min(size, math.ceil(x1))):
                    blend(x, y, colour, cy * (min(x + 1, x1) - max(x, x0)))
            continue
        width, points = shape[2], [(px * unit, py * unit) for px, py in shape[3]]
        r = width * unit / 2
        n = size * ss
        hit = bytearray(n * n)
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            i0 = max(0, math.floor((min(ax, bx) - r) * ss))
            i1 = min(n, math.ceil((max(ax, bx) + r) * ss))
            j0 = max(0, math.floor((min(ay, by) - r) * ss))
            j1 = min(n, math.ceil((max(ay, by) + r) * ss))
            for j in range(j0, j1):
                sy = (j + 0.5) / ss
                row = j * n
                for i in range(i0, i1):
                    sx = (i + 0.5) / ss
                    t = 0.0 if length2 == 0 else ((sx - ax) * dx + (sy - ay) * dy) / length2
                    t = min(1.0, max(0.0, t))
                    ex, ey = sx - ax - t * dx, sy - ay - t * dy
                    if ex * ex + ey * ey <= r * r:
                        hit[row + i] = 1
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        for y in range(max(0, math.floor(min(ys) - r)), min(size, math.ceil(max(ys) + r))):
            for x in range(max(0, math.floor(min(xs) - r)), min(size, math.ceil(max(xs) + r))):
                count = 0
                for j in range(y * ss, y * ss + ss):
                    count += sum(hit[j * n + x * ss:j * n + x * ss + ss])
                blend(x, y, colour, count / (ss * ss))

    out = []
    for row in acc:
        line = []
        for r_, g_, b_, a in row:
            alpha = round(a * 255)
            if alpha == 0:
                line.append((0, 0, 0, 0))
            else:
                line.append(tuple(min(255, round(c / a * 255)) for c in (r_, g_, b_)) + (alpha,))
        out.append(line)
    return out


def png_bytes(rows):
    """An 8-bit RGBA PNG of the rows, without time stamp or text."""
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)  # no filter
        for pixel in row:
            raw.extend(pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def svg_text(shapes):
    """The shapes as an SVG picture of 256 x 256 pixels on a 32-unit view box."""
    def number(v):
        return ("%.4f" % v).rstrip("0").rstrip(".")

    def hex_colour(key):
        return "#%02x%02x%02x" % PALETTE[key]

    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
             'viewBox="0 0 32 32">']
    for shape in shapes:
        if shape[0] == "rect":
            x0, y0, x1, y1 = shape[2:]
            lines.append('  <rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>' % (
                number(x0), number(y0), number(x1 - x0), number(y1 - y0), hex_colour(shape[1])))
        else:
            points = " ".join("%s,%s" % (number(x), number(y)) for x, y in shape[3])
            lines.append('  <polyline points="%s" fill="none" stroke="%s" stroke-width="%s" '
                         'stroke-linejoin="round" stroke-linecap="round"/>' % (
                             points, hex_colour(shape[1]), number(shape[2])))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def application_icon_rgba(size):
    """Application icon 128 at size pixels: the program's own image where it has one."""
    if size in (16, 32):
        return image_rgba(chart_icon(size))
    return render_shapes(chart_shapes(), size)


def emit(name, im):
    print(f"// {im.w}x{im.h}")
    print(f"inline constexpr std::string_view {name} =")
    for row in im.rows():
        print(f'    "{row}"')
    print("    ;")


def print_images():
    print("// Generated by res/make_images.py: Kestrin's own pictures, 16 colours. Do not edit.")
    emit("kIcon128Large", chart_icon(32))
    emit("kIcon128Small", chart_icon(16))
    emit("kIcon129Large", wave_page_icon(32))
    emit("kIcon129Small", wave_page_icon(16))
    emit("kToolBar128", toolbar_strip())


def main(argv):
    if len(argv) == 1:
        print_images()
        return 0
    sized = len(argv) == 4 and argv[2].isdigit() and 8 <= int(argv[2]) <= 1024
    if sized and argv[1] == "--icon-png":
        with open(argv[3], "wb") as f:
            f.write(png_bytes(application_icon_rgba(int(argv[2]))))
        return 0
    if len(argv) == 3 and argv[1] == "--icon-svg":
        with open(argv[2], "w", encoding="utf-8", newline="\n") as f:
            f.write(svg_text(chart_shapes()))
        return 0
    sys.stderr.write("usage: make_images.py [--icon-png SIZE OUT.png | --icon-svg OUT.svg]\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
