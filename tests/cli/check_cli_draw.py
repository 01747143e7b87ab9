"""kestrin-cli draw as a process: PNG, SVG and PDF files for each display mode, the page
mapping, sizes, the locale, no display, and the errors.
Usage: check_cli_draw.py KESTRIN_CLI SOURCE_DIR"""

import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wave_oracle  # noqa: E402

DEFAULT_SIZE = (720, 560)
PAGE_SIZE = (3960, 3920)


def run(cli, *args, env=None):
    return subprocess.run([cli, "draw", *args], capture_output=True, check=False, env=env)


def png_pixels(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, colour, _, _, interlace = ihdr
    assert depth == 8 and colour in (2, 6) and interlace == 0, ihdr
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None


def svg_texts(path):
    """The text elements of an SVG file, in order. Qt writes a text that mixes scripts as
    several elements, one a run, so Japanese texts are looked for in svg_all_text."""
    with open(path, encoding="utf-8") as f:
        return re.findall(r"<text[^>]*>([^<>]*)</text>", f.read(), re.S)


def svg_all_text(path):
    return "".join(svg_texts(path))


def main():
    cli, source = sys.argv[1], sys.argv[2]
    coeff = os.path.join(source, "examples", "coeff0.txt")
    blank = os.path.join(source, "tests", "fixtures", "coeff", "blank.txt")
    failures = []

    def expect(cond, what, proc=None):
        if not cond:
            extra = "" if proc is None else (f": status {proc.returncode}, "
                                            f"err {proc.stderr.decode(errors='replace')!r}")
            failures.append(what + extra)

    def ok(proc, what):
        expect(proc.returncode == 0 and not proc.stdout and not proc.stderr, what, proc)
        return proc.returncode == 0

    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        wave_oracle.write_wave_file(wav, 1, 2, 8000,
                                    [(int(8000 * math.sin(i / 7.0)),) for i in range(3000)])

        def out(name):
            return os.path.join(tmp, name)

        modes = {
            "response": ([], ["Phase [rad]", "  5512.500", " 11025.000", " 20.0", "-100.0"]),
            "coefficients": ([], ["IIR  1", "IIR  8", "b2 =  0.000000000",
                                  "Biquad回路（２次IIRフィルタ）の（最長）８段縦続接続です。"]),
            "waves": (["--wave", wav], ["Input Wave", "Output Wave", "  10000", "-10000",
                                        " 0.0312", " 0.0625"]),
        }
        for mode, (extra, texts) in modes.items():
            for ext in ("png", "svg", "pdf"):
                path = out(f"{mode}.{ext}")
                if not ok(run(cli, mode, "-o", path, "--coeff", coeff, *extra), f"{mode} {ext}"):
                    continue
                if ext == "png":
                    expect(png_size(path) == DEFAULT_SIZE, f"{mode} png size {png_size(path)}")
                elif ext == "svg":
                    got = svg_texts(path)
                    for t in texts:
                        expect(t in got or (not t.isascii() and t in svg_all_text(path)),
                               f"{mode} svg lacks the text {t!r}")
                else:
                    with open(path, "rb") as f:
                        pdf = f.read()
                    expect(pdf.startswith(b"%PDF-"), f"{mode} pdf header")
                    expect(len(re.findall(rb"/Type\s*/Page\b", pdf)) == 1, f"{mode} pdf pages")
                    expect(b"/MediaBox [0 0 540.000000 420.000000]" in pdf, f"{mode} pdf size")

        # Pixels of the response PNG: the example is a low-pass, 0 dB at the bottom of the
        # band, so the red gain curve starts on the reference line y0 + 40; the frame is black,
        # the grid dotted grey, the page white.
        w, h, px = png_pixels(out("response.png"))
        expect(px[100][104] == (255, 0, 0), f"red gain curve at (104, 100): {px[100][104]}")
        expect(px[150][100] == (0, 0, 0), "black frame at (100, 150)")
        grey = sum(1 for x in range(101, 460) if px[80][x] == (100, 100, 100))
        expect(150 < grey < 200, f"dotted grid at y 80: {grey} grey pixels")
        expect(px[550][710] == (255, 255, 255), "white page")
        w, h, px = png_pixels(out("waves.png"))
        blue = sum(1 for x in range(80, 580) for y in range(60, 261) if px[y][x] == (0, 0, 255))
        expect(blue > 400, f"blue input curve: {blue} pixels")
        green = sum(1 for x in range(81, 580) if px[60][x] == (0, 255, 0))
        expect(200 < green < 300, f"dotted green top edge: {green} pixels")

        # No coefficient file: the introduction, whatever the mode.
        if ok(run(cli, "waves", "-o", out("intro.svg"), "--wave", wav), "introduction"):
            text = svg_all_text(out("intro.svg"))
            expect(text == "Kestrin.exe" "IIRフィルタの係数を読み込んで描画します。"
                   "「IIRフィルタ」→「係数読み込み」を選択してください。"
                   "Kestrin 1.0 — the Kestrin developers", f"introduction texts {text!r}")
        if ok(run(cli, "waves", "-o", out("hint.svg"), "--coeff", coeff), "hint"):
            expect(svg_all_text(out("hint.svg")) == "「Waveファイル」→「Waveみ込み」を選択してください。",
                   "the hint alone")

        # The options set the state in the window's order: the wave's rate, then --fs.
        if ok(run(cli, "waves", "-o", out("fs.svg"), "--coeff", coeff, "--wave", wav, "--fs",
                  "22050"), "--fs after --wave"):
            expect(" 0.0113" in svg_texts(out("fs.svg")), "--fs overrides the wave's rate")
        if ok(run(cli, "response", "-o", out("ranges.svg"), "--coeff", coeff, "--gain-range",
                  "50", "--gain-offset", "10", "--fs", "8000"), "ranges"):
            got = svg_texts(out("ranges.svg"))
            for t in (" 20.0", "-15.0", "-40.0", "  2000.000", "  4000.000"):
                expect(t in got, f"ranges: {t!r} in {got}")
            expect(" 0" not in got, "no zero label with an offset")
        # A sampling frequency of 0 or less is refused as check refuses it, and nothing drawn.
        for fs in ("0", "-0", "-8000", "1e-400"):
            p = run(cli, "waves", "-o", out("fs0.svg"), "--coeff", coeff, "--wave", wav,
                    "--fs", fs)
            expect(p.returncode == 2 and p.stderr.decode() ==
                   f"kestrin-cli: draw: --fs: '{fs}' is not a positive number\n" and
                   not os.path.exists(out("fs0.svg")), f"fs {fs} refused", p)

        # A comma-decimal locale changes nothing, and no display is needed.
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["LC_ALL"] = "de_DE.UTF-8"
        if ok(run(cli, "response", "-o", out("de.svg"), "--coeff", coeff, "--fs", "8000.5",
                  env=env), "German locale, no display"):
            got = svg_texts(out("de.svg"))
            expect("  2000.125" in got and "  4000.250" in got, f"decimal points: {got}")
        p = run(cli, "response", "-o", out("comma.svg"), "--fs", "8000,5", env=env)
        expect(p.returncode == 2 and p.stderr.count(b"\n") == 1, "a comma is not a number", p)

        # The page: the print mapping and font, at the default page size.
        if ok(run(cli, "response", "-o", out("page.png"), "--coeff", coeff, "--page"), "page png"):
            expect(png_size(out("page.png")) == PAGE_SIZE, f"page size {png_size(out('page.png'))}")
        if ok(run(cli, "coefficients", "-o", out("page.svg"), "--coeff", coeff, "--page"),
              "page svg"):
            with open(out("page.svg"), encoding="utf-8") as f:
                svg = f.read()
            expect("matrix(5.5,0,0,7,0,0)" in svg, "the page mapping in the SVG")
            expect('font-size="11"' in svg, "the 12-unit print font (11-unit em)")
        if ok(run(cli, "response", "-o", out("page.pdf"), "--page"), "page pdf"):
            with open(out("page.pdf"), "rb") as f:
                expect(b"/MediaBox [0 0 476.000000 471.000000]" in f.read(), "page pdf size")
        if ok(run(cli, "response", "-o", out("small.png"), "--size", "300x200"), "--size"):
            expect(png_size(out("small.png")) == (300, 200), "--size 300x200")

        # Errors: a one-line message; status 2 for the command line, 1 for files.
        usage = [[], ["frobnicate", "-o", out("x.png")], ["response"],
                 ["response", "-o"], ["response", "-o", out("x.png"), "--bogus", "1"],
                 ["response", "-o", out("x.png"), "-o", out("y.png")],
                 ["response", "-o", out("x.png"), "--page", "--page"]]
        for args in usage:
            p = run(cli, *args)
            expect(p.returncode == 2 and b"usage:" in p.stderr, f"usage error {args}", p)
        bad_values = [["-o", out("x.jpg")], ["-o", out("x")], ["--fs", "abc"], ["--fs", "inf"],
                      ["--fs", "nan"], ["--fs", ""], ["--gain-range", "1e999"],
                      ["--gain-offset", "0x10"], ["--size", "0x10"], ["--size", "10x"],
                      ["--size", "x10"], ["--size", "10001x10"], ["--size", "10x10x10"],
                      ["--size", "-5x10"]]
        for args in bad_values:
            full = ["response", "-o", out("x.png")] + args if args[0] != "-o" else ["response"] + args
            p = run(cli, *full)
            expect(p.returncode == 2 and p.stderr.count(b"\n") == 1 and b"usage:" not in p.stderr,
                   f"bad value {args}", p)

        kept = out("kept.png")
        with open(kept, "wb") as f:
            f.write(b"old")
        missing = out("no-such.txt")
        files = [(["--coeff", missing], missing), (["--coeff", blank], blank),
                 (["--wave", missing], missing), (["--wave", coeff], coeff)]
        for args, named in files:
            p = run(cli, "response", "-o", kept, *args)
            expect(p.returncode == 1 and p.stderr.count(b"\n") == 1 and
                   named.encode() in p.stderr, f"unreadable {args}", p)
        with open(kept, "rb") as f:
            expect(f.read() == b"old", "a failed draw leaves the output file alone")
        nowhere = os.path.join(tmp, "no-such-folder", "x.png")
        p = run(cli, "response", "-o", nowhere)
        expect(p.returncode == 1 and p.stderr.count(b"\n") == 1 and nowhere.encode() in p.stderr,
               "unwritable output", p)

    for f in failures:
        print("FAILED:", f)
    print("all draw checks passed" if not failures else f"{len(failures)} draw checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
