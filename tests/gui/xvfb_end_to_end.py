#!/usr/bin/env python3
"""The whole job under a real X server (run through xvfb-run), driven from the keyboard as a
person would: load the bundled coefficient file through the file dialog, read the bundled
wave, look at the three displays (a screenshot of each is kept), switch to the input/output
display and write the filtered wave. The file written must hold the same bytes as
`kestrin-cli filter` makes from the same inputs. Then the picture is printed into a PDF file
through the print dialog (no printer is installed) and shown in the print preview.

usage: xvfb_end_to_end.py KESTRIN KESTRIN_CLI SOURCE_DIR OUTDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

kestrin, cli, source, outdir = sys.argv[1:5]
os.makedirs(outdir, exist_ok=True)
coeff = os.path.join(source, "examples", "coeff0.txt")
wave = os.path.join(source, "examples", "two-tones.wav")
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)
    return cond


def xdotool(*args, timeout=10):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)


def visible_windows():
    """The visible windows that have a name: the main window and the dialogs (there is no
    window manager, so nothing else)."""
    ids = xdotool("search", "--onlyvisible", "--name", ".").stdout.split()
    return [w for w in ids if window_name(w)]


def window_name(wid):
    return xdotool("getwindowname", wid).stdout.rstrip("\n")


def wait_for(predicate, timeout=15.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def wait_dialog(main, timeout=15.0):
    """The window that came up over the main window (a dialog), or None."""
    def other():
        others = [w for w in visible_windows() if w != main]
        return others[0] if others else None
    return wait_for(other, timeout)


def wait_dialogs_gone(main, timeout=15.0):
    """Waits until only the main window is left and gives it the keyboard again, as the
    window manager of a desktop would."""
    gone = wait_for(lambda: visible_windows() == [main], timeout)
    xdotool("windowfocus", "--sync", main)
    time.sleep(0.3)
    return gone


def key(*keys):
    for k in keys:
        xdotool("key", "--clearmodifiers", k)
        time.sleep(0.25)


def type_text(text):
    xdotool("type", "--delay", "20", text, timeout=60)
    time.sleep(0.3)


def read_ppm(path):
    """Width, height and RGB bytes of a binary PPM (P6, maxval 255)."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def colours(wid, name):
    """Keeps a screenshot of the window as OUTDIR/name and counts its red, blue and dark
    pixels."""
    png = os.path.join(outdir, name)
    ppm = png[:-4] + ".ppm"
    subprocess.run(["import", "-window", wid, png], check=True, timeout=30)
    subprocess.run(["convert", png, ppm], check=True, timeout=30)
    w, h, rgb = read_ppm(ppm)
    os.remove(ppm)
    red = blue = dark = 0
    for i in range(0, w * h * 3, 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if r > 200 and g < 60 and b < 60:
            red += 1
        elif b > 200 and r < 60 and g < 60:
            blue += 1
        elif r < 60 and g < 60 and b < 60:
            dark += 1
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


def screenshot_only(wid, name):
    subprocess.run(["import", "-window", wid, os.path.join(outdir, name)], check=True,
                   timeout=30)


def pdf_pages(path):
    """The page count of a complete PDF file, None while there is none."""
    if not os.path.exists(path):
        return None
    r = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=30)
    for line in r.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return None


def choose_file(main, path, what):
    """In the file dialog that the last keys opened: the full path typed over the name."""
    dlg = wait_dialog(main)
    if not check(dlg is not None, what + ": the file dialog opens"):
        return False
    print("     dialog '%s'" % window_name(dlg))
    key("ctrl+a")
    type_text(path)
    key("Return")
    return check(wait_dialogs_gone(main) is not None, what + ": the dialog closes on Enter")


def switch_display(main, ups, name):
    """Alt+B, D; Tab twice to the group's last radio button, Up `ups` times to the wanted
    one, Space to check it, Enter for OK."""
    key("alt+b", "d")
    dlg = wait_dialog(main)
    if not check(dlg is not None and window_name(dlg) == "表示切替",
                 "Alt+B, D opens '表示切替' for " + name):
        return False
    # Tab: OK, Cancel, then the radio group (its tab stop is the last button); the arrow
    # keys move the check within the group.
    key("Tab", "Tab")
    for _ in range(ups):
        key("Up")
    key("space", "Return")
    return check(wait_dialogs_gone(main) is not None, "Enter closes the display dialog")


work = tempfile.mkdtemp(prefix="kestrin-e2e-")
config = os.path.join(work, "config")
os.makedirs(config)
written = os.path.join(work, "filtered.wav")
env = dict(os.environ, XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")

proc = subprocess.Popen([kestrin], env=env, cwd=work)
try:
    main = wait_for(lambda: (xdotool("search", "--onlyvisible", "--name", "^無題 - Kestrin$")
                             .stdout.split() or [None])[0])
    if check(main is not None, "main window '無題 - Kestrin' appears"):
        xdotool("windowfocus", "--sync", main)
        time.sleep(0.5)
        red, blue, dark = colours(main, "e2e-0-introduction.png")
        check(red == 0 and blue == 0 and dark > 100, "the introduction: black text only")

        key("alt+f", "l")
        if choose_file(main, coeff, "IIRフィルタ → 係数読み込み"):
            time.sleep(0.5)
            red, blue, dark = colours(main, "e2e-1-response.png")
            check(red > 200 and blue == 0, "the frequency response: a red gain curve")

        key("alt+w", "l")
        if choose_file(main, wave, "Waveファイル → Wave読み込み"):
            time.sleep(0.5)

        if switch_display(main, 1, "the coefficient table"):
            time.sleep(0.5)
            red, blue, dark = colours(main, "e2e-2-coefficients.png")
            check(red == 0 and blue == 0 and dark > 500, "the coefficient table: text only")

        if switch_display(main, 0, "the input and output waves"):
            time.sleep(0.5)
            red, blue, dark = colours(main, "e2e-3-waves.png")
            check(blue > 500 and red == 0, "the input and output waves: blue curves")

        key("alt+w", "s")
        if choose_file(main, written, "Waveファイル → Wave書き込み"):
            time.sleep(0.5)
            expected = os.path.join(work, "cli.wav")
            r = subprocess.run([cli, "filter", coeff, wave, expected], capture_output=True,
                               text=True, timeout=60)
            check(r.returncode == 0, "kestrin-cli filter runs (%s)" % r.stderr.strip())
            if check(os.path.exists(written), "the window wrote " + written):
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
        dlg = wait_dialog(main)
        if check(dlg is not None and window_name(dlg) == "印刷", "Ctrl+P opens '印刷'"):
            screenshot_only(dlg, "e2e-4-print-dialog.png")
            key("alt+f", "ctrl+a")
            type_text(pdf)
            key("Return")
            check(wait_dialogs_gone(main) is not None, "Enter prints and closes the dialog")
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
        dlg = wait_dialog(main)
        if check(dlg is not None and window_name(dlg) == "印刷のプレビュー",
                 "Alt+P, V opens the print preview"):
            time.sleep(1.0)
            screenshot_only(dlg, "e2e-5-preview.png")
            key("Escape")
            check(wait_dialogs_gone(main) is not None, "Esc closes the preview")

        key("alt+p", "x")
        try:
            rc = proc.wait(timeout=15)
            check(rc == 0, "Alt+P, X ends the program with status 0 (got %s)" % rc)
        except subprocess.TimeoutExpired:
            check(False, "Alt+P, X ends the program")
finally:
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)
