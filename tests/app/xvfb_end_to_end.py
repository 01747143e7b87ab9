#!/usr/bin/env python3
"""The whole job under a real X server (started by xvfb_session.py), driven from the keyboard as a
person would: load the bundled coefficient file through the file dialog, read the bundled
wave, have a wave that no reader takes refused in a message box, look at the three displays (a screenshot
of each is kept), switch to the input/output display and write the filtered wave. The file
written must hold the same bytes as `kestrin-cli filter` makes from the same inputs: those of
the wave read before the refused one. Then the picture is printed into a PDF file through
the print dialog (no printer is installed) and shown in the print preview, and last a file
of comma-separated coefficients is loaded, which brings a warning box.

usage: xvfb_end_to_end.py KESTRIN KESTRIN_CLI SOURCE_DIR OUTDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

from xvfb_support import (check, exit_from_menu, failures, focus, grab, key, screenshot, stop,
                          type_path, until, wait_for, wait_gone, wait_only, wait_other,
                          wait_window, window_name)

kestrin, cli, source, outdir = sys.argv[1:5]
os.makedirs(outdir, exist_ok=True)
coeff = os.path.join(source, "examples", "coeff0.txt")
wave = os.path.join(source, "examples", "two-tones.wav")
refused = os.path.join(source, "tests", "fixtures", "wav", "generated",
                       "pywave-s16-stereo-44100-odd-junk-before-data.wav")
commas = os.path.join(source, "tests", "fixtures", "coeff", "foreign-csv-rows.txt")
def colours(wid, name):
    """Keeps a screenshot of the window as OUTDIR/name and counts its red, blue and dark
    pixels."""
    rgb = grab(wid, os.path.join(outdir, name))
    r, g, b = (rgb[:, :, i].astype(numpy.int32) for i in range(3))
    red = int(((r > 200) & (g < 60) & (b < 60)).sum())
    blue = int(((b > 200) & (r < 60) & (g < 60)).sum())
    dark = int(((r < 60) & (g < 60) & (b < 60)).sum())
    print("     %s: red %d, blue %d, dark %d" % (name, red, blue, dark))
    return red, blue, dark


def ink_box(pdf, dpi=100):
    """Width and height in inches of the box around the dark pixels of the PDF's first
    page, rasterized at `dpi`."""
    prefix = pdf[:-4] + "-gray"
    subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-aa", "no", "-aaVector", "no",
                    "-singlefile", pdf, prefix], check=True, timeout=60)
    with open(prefix + ".pgm", "rb") as f:
        data = f.read()
    os.remove(prefix + ".pgm")
    fields = data.split(maxsplit=4)
    assert fields[0] == b"P5" and fields[3] == b"255", fields[:4]
    w, h, pixels = int(fields[1]), int(fields[2]), fields[4]
    xs, ys = [], []
    for y in range(h):
        row = pixels[y * w:(y + 1) * w]
        dark = [x for x in range(w) if row[x] < 128]
        if dark:
            xs += (dark[0], dark[-1])
            ys.append(y)
    if not xs:
        return None
    return (max(xs) - min(xs) + 1) / dpi, (max(ys) - min(ys) + 1) / dpi


def pdf_pages(path):
    """The page count of a complete PDF file, None while there is none."""
    if not os.path.exists(path):
        return None
    r = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=30)
    for line in r.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return None


def choose_file(proc, main, path, what):
    """In the file dialog that the last keys opened: the full path typed over the name."""
    dlg = wait_other(proc.pid, [main])
    if not check(dlg is not None, what + ": the file dialog opens"):
        return False
    print("     dialog '%s'" % window_name(dlg))
    type_path(path)
    return check(wait_only(proc.pid, main), what + ": the dialog closes on Enter")


def refused_with_a_box(proc, main, keys, path, what):
    """The file dialog that `keys` open, the path typed, then the message box that follows
    the reading: it must come, be the application's, and close on Enter."""
    key(*keys)
    dlg = wait_other(proc.pid, [main])
    if not check(dlg is not None, what + ": the file dialog opens"):
        return False
    type_path(path)
    check(wait_gone(proc.pid, dlg), what + ": the dialog closes on Enter")
    box = wait_other(proc.pid, [main])
    if not check(box is not None and window_name(box) == "Kestrin",
                 what + ": a message box 'Kestrin' says why"):
        return False
    screenshot(outdir, "e2e-box-%s.png" % keys[0].replace("+", "-"), box)
    focus(box)
    key("Return")
    return check(wait_only(proc.pid, main), what + ": Enter closes the box")


def switch_display(proc, main, ups, name):
    """Alt+B, D; Tab twice to the group's last radio button, Up `ups` times to the wanted
    one, Space to check it, Enter for OK."""
    key("alt+b", "d")
    dlg = wait_other(proc.pid, [main])
    if not check(dlg is not None and window_name(dlg) == "表示切替",
                 "Alt+B, D opens '表示切替' for " + name):
        return False
    # Tab: OK, Cancel, then the radio group (its tab stop is the last button); the arrow
    # keys move the check within the group.
    key("Tab", "Tab")
    for _ in range(ups):
        key("Up")
    key("space", "Return")
    return check(wait_only(proc.pid, main), "Enter closes the display dialog")


work = tempfile.mkdtemp(prefix="kestrin-e2e-")
config = os.path.join(work, "config")
os.makedirs(config)
written = os.path.join(work, "filtered.wav")
env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")

proc = subprocess.Popen([kestrin], env=env, cwd=work)
try:
    main = wait_window(proc.pid, "無題 - Kestrin", timeout=15.0)
    if check(main is not None, "main window '無題 - Kestrin' appears"):
        focus(main)
        red, blue, dark = until(lambda: colours(main, "e2e-0-introduction.png"),
                                lambda v: v[0] == 0 and v[1] == 0 and v[2] > 100)
        check(red == 0 and blue == 0 and dark > 100, "the introduction: black text only")

        key("alt+f", "l")
        if choose_file(proc, main, coeff, "IIRフィルタ → 係数読み込み"):
            red, blue, dark = until(lambda: colours(main, "e2e-1-response.png"),
                                    lambda v: v[0] > 200 and v[1] == 0)
            check(red > 200 and blue == 0, "the frequency response: a red gain curve")

        key("alt+w", "l")
        choose_file(proc, main, wave, "Waveファイル → Wave読み込み")

        # A file no reader takes (its data chunk stands behind an odd-sized chunk's pad byte)
        # is refused with a box; the wave read before stays, and it is what the write below
        # must still write.
        refused_with_a_box(proc, main, ("alt+w", "l"), refused, "a wave no reader takes")

        if switch_display(proc, main, 1, "the coefficient table"):
            red, blue, dark = until(lambda: colours(main, "e2e-2-coefficients.png"),
                                    lambda v: v[0] == 0 and v[1] == 0 and v[2] > 500)
            check(red == 0 and blue == 0 and dark > 500, "the coefficient table: text only")

        if switch_display(proc, main, 0, "the input and output waves"):
            red, blue, dark = until(lambda: colours(main, "e2e-3-waves.png"),
                                    lambda v: v[1] > 500 and v[0] == 0)
            check(blue > 500 and red == 0, "the input and output waves: blue curves")

        key("alt+w", "s")
        if choose_file(proc, main, written, "Waveファイル → Wave書き込み"):
            expected = os.path.join(work, "cli.wav")
            r = subprocess.run([cli, "filter", coeff, wave, expected], capture_output=True,
                               text=True, timeout=60)
            check(r.returncode == 0, "kestrin-cli filter runs (%s)" % r.stderr.strip())
            if check(wait_for(lambda: os.path.exists(written)) is not None,
                     "the window wrote " + written):
                with open(written, "rb") as a, open(expected, "rb") as b:
                    got, want = a.read(), b.read()
                check(got == want and len(got) == 44 + 4410,
                      "the written file is byte for byte kestrin-cli filter's (%d bytes)"
                      % len(got))
                shutil.copy(written, os.path.join(outdir, "e2e-filtered.wav"))

        # Ctrl+P: the print dialog; with no printer installed it prints into a PDF file,
        # whose name is typed over the one offered (Alt+F, its field's mnemonic).
        pdf = os.path.join(work, "waves.pdf")
        key("ctrl+p")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None and window_name(dlg) == "印刷", "Ctrl+P opens '印刷'"):
            check(screenshot(outdir, "e2e-4-print-dialog.png", dlg),
                  "a screenshot of the print dialog")
            key("alt+f")
            type_path(pdf)
            check(wait_only(proc.pid, main), "Enter prints and closes the dialog")
            pages = wait_for(lambda: pdf_pages(pdf))
            check(pages == 1, "the PDF file has one page (%s)" % pages)
            if pages:
                shutil.copy(pdf, os.path.join(outdir, "e2e-waves.pdf"))
                # The same picture as a printed page at 600 dpi, drawn by kestrin-cli: the
                # file printed from the window must show it at the same size on paper.
                page = os.path.join(work, "cli-page.pdf")
                r = subprocess.run([cli, "draw", "waves", "--coeff", coeff, "--wave", wave,
                                    "--page", "-o", page], capture_output=True, text=True,
                                   timeout=60)
                if check(r.returncode == 0, "kestrin-cli draw --page runs (%s)"
                         % r.stderr.strip()):
                    got, want = ink_box(pdf), ink_box(page)
                    check(got is not None and want is not None and want[0] > 4.0 and
                          abs(got[0] - want[0]) <= 0.03 and abs(got[1] - want[1]) <= 0.03,
                          "the printed picture is %s inches, as at 600 dpi (%s)" % (got, want))

        key("alt+p", "v")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None and window_name(dlg) == "印刷のプレビュー",
                 "Alt+P, V opens the print preview"):
            time.sleep(1.0)
            check(screenshot(outdir, "e2e-5-preview.png", dlg), "a screenshot of the preview")
            key("Escape")
            check(wait_only(proc.pid, main), "Esc closes the preview")

        # Comma-separated rows load as one number, with a box naming the line and the text.
        refused_with_a_box(proc, main, ("alt+f", "l"), commas, "comma-separated coefficients")

        exit_from_menu(proc)
finally:
    stop(proc)
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)
