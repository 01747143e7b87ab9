#!/usr/bin/env python3
"""Saving the document never destroys a file, tried under a real X server with a window
manager (started by xvfb_session.py) from the keyboard, as a person would:

1. `kestrin some.wav`, then Ctrl+S, Enter and Yes (Alt+Y) wherever the overwrite prompt
   asks: the dialog does not offer some.wav, so Enter saves the empty document under a new
   name beside it, and some.wav keeps every byte.
2. Ctrl+S with some.wav's own name typed, Enter, Yes to the overwrite prompt: the save is
   refused in a message box, and some.wav still keeps every byte.
3. Ctrl+O on another wave file, Ctrl+S with a new name typed, Enter: the new file is written
   empty, the opened one is left as it was.

usage: xvfb_save_keeps_files.py KESTRIN SOURCE_DIR OUTDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

from xvfb_support import (check, exit_from_menu, failures, focus, key, screenshot,
                          start_window_manager, stop, type_path, wait_gone, wait_only, wait_other,
                          wait_window, window_name)

kestrin, source, outdir = sys.argv[1:4]
os.makedirs(outdir, exist_ok=True)
wave = os.path.join(source, "examples", "two-tones.wav")

work = tempfile.mkdtemp(prefix="kestrin-save-")
folder = os.path.join(work, "waves")
elsewhere = os.path.join(work, "elsewhere")  # the program's working folder
os.makedirs(folder)
os.makedirs(elsewhere)
some = os.path.join(folder, "some.wav")
other = os.path.join(folder, "other.wav")
shutil.copy(wave, some)
shutil.copy(wave, other)
with open(wave, "rb") as f:
    original = f.read()


def unchanged(path):
    with open(path, "rb") as f:
        return f.read() == original


def answer_prompts(pid, main, known):
    """Yes (Alt+Y) to every question that comes up, Enter on every message, until only the
    main window is left; the names of the windows answered, in order."""
    answered = []
    while True:
        w = wait_other(pid, [main] + known, timeout=3.0)
        if w is None:
            return answered
        name = window_name(w)
        answered.append(name)
        focus(w)
        screenshot(outdir, "save-%d-%d.png" % (len(answered), os.getpid()))
        # The overwrite prompt has Yes and No; a message box only OK.
        key("alt+y" if name != "Kestrin" else "Return")
        wait_gone(pid, w, timeout=10.0)


home = os.path.join(work, "home")
os.makedirs(home)
wm = start_window_manager(home)
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="xcb",
           LC_ALL="C.UTF-8")
proc = subprocess.Popen([kestrin, some], env=env, cwd=elsewhere)
try:
    main = wait_window(proc.pid, "some.wav - Kestrin")
    if check(main is not None, "`kestrin some.wav` shows 'some.wav - Kestrin'"):
        focus(main)

        # 1. Ctrl+S, Enter, Yes.
        key("ctrl+s")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None, "Ctrl+S opens the save dialog"):
            print("     dialog '%s'" % window_name(dlg))
            screenshot(outdir, "save-dialog.png")
            key("Return")
            wait_gone(proc.pid, dlg, timeout=10.0)
            key("alt+y")  # the Yes the user gives, whether or not a prompt asks
            answered = answer_prompts(proc.pid, main, [dlg])
            check(wait_only(proc.pid, main), "only the main window is left")
            check(unchanged(some), "some.wav keeps all its %d bytes" % len(original))
            untitled = os.path.join(folder, "無題")
            check(os.path.isfile(untitled) and os.path.getsize(untitled) == 0,
                  "Enter saved the empty document as 無題 beside it (windows answered: %s)"
                  % answered)
            check(window_name(main) == "無題 - Kestrin", "the caption names it")

        # 2. Ctrl+S, some.wav's own name, Enter, Yes to the overwrite prompt.
        key("ctrl+s")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None, "Ctrl+S opens the save dialog again"):
            type_path(some)
            prompt = wait_other(proc.pid, [main, dlg])
            if check(prompt is not None, "the overwrite prompt asks"):
                screenshot(outdir, "save-overwrite-prompt.png")
                focus(prompt)
                key("alt+y")
            refusal = wait_window(proc.pid, "Kestrin")
            if check(refusal is not None, "the save is refused in a message box"):
                screenshot(outdir, "save-refused.png")
                focus(refusal)
                key("Return")
            answer_prompts(proc.pid, main, [])
            check(wait_only(proc.pid, main), "only the main window is left")
            check(unchanged(some), "some.wav still keeps all its bytes")
            check(window_name(main) == "無題 - Kestrin", "the caption is as it was")

        # 3. Ctrl+O another file, Ctrl+S a new name, Enter.
        key("ctrl+o")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None, "Ctrl+O opens the open dialog"):
            type_path(other)
            check(wait_only(proc.pid, main), "the open dialog closes")
            check(window_name(main) == "other.wav - Kestrin", "the caption names other.wav")
        fresh = os.path.join(folder, "fresh.kst")
        key("ctrl+s")
        dlg = wait_other(proc.pid, [main])
        if check(dlg is not None, "Ctrl+S opens the save dialog"):
            type_path(fresh)
            answered = answer_prompts(proc.pid, main, [dlg])
            check(wait_only(proc.pid, main) and not answered, "it closes without a question")
            check(os.path.isfile(fresh) and os.path.getsize(fresh) == 0,
                  "the new name gets the empty document")
            check(unchanged(other), "other.wav keeps all its bytes")
            check(window_name(main) == "fresh.kst - Kestrin", "the caption names it")

        left = sorted(os.listdir(folder))
        check(left == sorted(["some.wav", "other.wav", "無題", "fresh.kst"]),
              "nothing else in the folder (%s)" % left)
        exit_from_menu(proc)
finally:
    stop(proc, wm)
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)
