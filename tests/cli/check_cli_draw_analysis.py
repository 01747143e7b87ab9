"""kestrin-cli draw freqz, impulse, step, spectrum and wave as processes: PNG, SVG and PDF files of the size
asked for, the view's curves across the picture, a printed page with its header, and the
statuses and messages of wrong command lines and unreadable files.
Usage: check_cli_draw_analysis.py KESTRIN_CLI SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, check=False, timeout=120)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def columns_with(png, colour):
    """The size of the PNG and the share of its columns holding a pixel of the colour."""
    ppm = png[:-4] + ".ppm"
    subprocess.run(["convert", png, ppm], check=True, timeout=60)
    w, h, rgb = read_ppm(ppm)
    os.remove(ppm)
    cols = set()
    for i in range(0, w * h * 3, 3):
        if (rgb[i], rgb[i + 1], rgb[i + 2]) == colour:
            cols.add((i // 3) % w)
    return (w, h), len(cols) / w


def main():
    cli, source = sys.argv[1], sys.argv[2]
    coeff = os.path.join(source, "examples", "coeff0.txt")
    failures = []

    def expect(cond, what, proc=None):
        if not cond:
            extra = "" if proc is None else f": status {proc.returncode}, err {proc.stderr!r}"
            failures.append(what + extra)

    with tempfile.TemporaryDirectory() as tmp:
        # Each view in each format; the PNG at the size asked, its curve across it.
        views = [("freqz", ["--log"], (220, 0, 0)), ("freqz", ["--unwrap", "--sections"],
                 (220, 0, 0)), ("impulse", [], (0, 0, 230)), ("step", [], (0, 0, 230))]
        for mode, extra, colour in views:
            for fmt, magic in (("png", b"\x89PNG"), ("svg", b"<?xml"), ("pdf", b"%PDF")):
                out = os.path.join(tmp, f"{mode}.{fmt}")
                p = run(cli, "draw", mode, "--coeff", coeff, "--fs", "44100", *extra,
                        "--width", "1300", "--height", "820", "-o", out)
                expect(p.returncode == 0 and not p.stdout and not p.stderr,
                       f"draw {mode} {extra} -o .{fmt}", p)
                if p.returncode == 0:
                    with open(out, "rb") as f:
                        expect(f.read(5).startswith(magic), f"draw {mode} .{fmt} is a {fmt}")
                if fmt == "png" and p.returncode == 0:
                    size, share = columns_with(out, colour)
                    expect(size == (1300, 820), f"draw {mode} {extra}: 1300x820, got {size}")
                    expect(share > 0.6, f"draw {mode} {extra}: the curve spans {share:.2f}")
        # The spectra of a real wave through the filter.
        out = os.path.join(tmp, "spectrum.png")
        wave = os.path.join(source, "examples", "two-tones.wav")
        p = run(cli, "draw", "spectrum", "--coeff", coeff, "--wave", wave, "--log", "-o", out)
        expect(p.returncode == 0, "draw spectrum", p)
        if p.returncode == 0:
            # The output (red) across the picture; the input and the designed gain show
            # where they part from it (elsewhere the red is drawn over them).
            for colour, least in (((220, 0, 0), 0.5), ((0, 0, 230), 0.05), ((0, 150, 0), 0.05)):
                size, share = columns_with(out, colour)
                expect(share > least, f"draw spectrum: colour {colour} spans {share:.2f}")
        p = run(cli, "draw", "spectrum", "--coeff", coeff, "-o", out)
        expect(p.returncode == 2, "draw spectrum without --wave", p)

        # The whole wave: input (blue) and output (red) across the picture in every format, a
        # part of it, another channel, and the statuses of what cannot be drawn.
        stereo = os.path.join(source, "tests", "fixtures", "wav", "generated",
                              "pywave-s16-stereo-44100.wav")
        for fmt, magic in (("png", b"\x89PNG"), ("svg", b"<?xml"), ("pdf", b"%PDF")):
            out = os.path.join(tmp, f"wave.{fmt}")
            p = run(cli, "draw", "wave", "--coeff", coeff, "--wave", stereo, "--width", "900",
                    "--height", "500", "-o", out)
            expect(p.returncode == 0 and not p.stdout and not p.stderr, f"draw wave .{fmt}", p)
            if p.returncode == 0:
                with open(out, "rb") as f:
                    expect(f.read(5).startswith(magic), f"draw wave .{fmt} is a {fmt}")
            if fmt == "png" and p.returncode == 0:
                for colour in ((0, 0, 230), (220, 0, 0)):
                    size, share = columns_with(out, colour)
                    expect(size == (900, 500) and share > 0.7,
                           f"draw wave: {colour} spans {share:.2f} of {size}")
        pictures = {}
        for name, extra in (("whole", []), ("part", ["--from-seconds", "0.01", "--to-seconds",
                                                      "0.02", "--auto-scale"]),
                            ("second", ["--channel", "2"]), ("past", ["--from-seconds", "0",
                                                                     "--to-seconds", "99"])):
            out = os.path.join(tmp, f"wave-{name}.svg")
            p = run(cli, "draw", "wave", "--coeff", coeff, "--wave", stereo, *extra, "-o", out)
            expect(p.returncode == 0, f"draw wave {extra}", p)
            if p.returncode == 0:
                with open(out, "rb") as f:
                    pictures[name] = f.read()
        if len(pictures) == 4:
            expect(pictures["part"] != pictures["whole"], "draw wave: a part differs from all")
            expect(pictures["second"] != pictures["whole"], "draw wave: channel 2 differs")
            expect(b"channel 2 of 2" in pictures["second"], "draw wave: channel 2 of 2 named")
            expect(b"0.01 .. 0.02 s" in pictures["part"], "draw wave: the part's span named")
            expect(pictures["past"] == pictures["whole"], "draw wave: past the end is all of it")
        out = os.path.join(tmp, "bad.png")
        for extra, status in ((["--channel", "3", "--wave", stereo], 2),
                              (["--channel", "0", "--wave", stereo], 2),
                              (["--from-seconds", "-1", "--wave", stereo], 2),
                              (["--from-seconds", "0.05", "--to-seconds", "0.01", "--wave", stereo],
                               2),
                              (["--from-seconds", "nan", "--wave", stereo], 2),
                              ([], 2),
                              (["--wave", os.path.join(tmp, "missing.wav")], 1)):
            p = run(cli, "draw", "wave", "--coeff", coeff, *extra, "-o", out)
            expect(p.returncode == status and p.stderr.startswith("kestrin-cli: ") and
                   not os.path.exists(out), f"draw wave {extra}: status {status}", p)
        p = run(cli, "draw", "freqz", "--coeff", coeff, "--channel", "1", "-o", out)
        expect(p.returncode == 2, "draw freqz --channel is refused", p)

        # The default size, and a smaller one: the view follows it.
        out = os.path.join(tmp, "small.png")
        p = run(cli, "draw", "freqz", "--coeff", coeff, "--size", "500x380", "-o", out)
        if p.returncode == 0:
            size, share = columns_with(out, (220, 0, 0))
            expect(size == (500, 380) and share > 0.6, f"small freqz {size} {share:.2f}")
        else:
            expect(False, "draw freqz --size 500x380", p)

        # A printed page: the header and the view's title as text of the PDF.
        out = os.path.join(tmp, "page.pdf")
        p = run(cli, "draw", "step", "--coeff", coeff, "--wave",
                os.path.join(source, "examples", "two-tones.wav"), "--page", "-o", out)
        expect(p.returncode == 0, "draw step --page", p)
        if p.returncode == 0:
            text = run("pdftotext", "-layout", out, "-").stdout
            for want in ("Coefficients: " + coeff, "two-tones.wav", "fs = ", "Printed: ",
                         "Step response"):
                expect(want in text, f"the page says {want!r}: {text[:300]!r}")

        # Wrong command lines: status 2, one message and the usage; files: status 1.
        bad = [["freqz", "-o", os.path.join(tmp, "x.png")],
               ["impulse", "--coeff", coeff, "--log", "-o", os.path.join(tmp, "x.png")],
               ["freqz", "--coeff", coeff, "--width", "0", "-o", os.path.join(tmp, "x.png")],
               ["freqz", "--coeff", coeff, "--height", "x", "-o", os.path.join(tmp, "x.png")],
               ["freqz", "--coeff", coeff, "--size", "9x9", "--width", "9", "-o",
                os.path.join(tmp, "x.png")],
               ["freqz", "--coeff", coeff, "--log", "--log", "-o", os.path.join(tmp, "x.png")],
               ["step", "--coeff", coeff, "--fs", "0", "-o", os.path.join(tmp, "x.png")]]
        for args in bad:
            p = run(cli, "draw", *args)
            expect(p.returncode == 2 and p.stderr.startswith("kestrin-cli: ") and
                   not os.path.exists(os.path.join(tmp, "x.png")), f"draw {args}", p)
        missing = os.path.join(tmp, "no-such.txt")
        p = run(cli, "draw", "freqz", "--coeff", missing, "-o", os.path.join(tmp, "y.png"))
        expect(p.returncode == 1 and p.stderr.startswith(f"kestrin-cli: {missing}: ") and
               p.stderr.count("\n") == 1, "draw freqz with a missing file", p)

    for f in failures:
        print("FAIL:", f)
    print(f"{'ok' if not failures else str(len(failures)) + ' failures'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
