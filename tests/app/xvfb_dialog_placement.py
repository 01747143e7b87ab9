#!/usr/bin/env python3
"""Where the dialogs open and what their captions offer, under a real X server with a window
manager (started by xvfb_session.py), opened from the keyboard: each dialog's frame is centred
over the main window's frame wherever that stands, and the window manager offers a close
button and no minimize or maximize for it. Screenshots are kept.

The dialog's frame is not known before it is shown, so it is placed as if its frame were
as thick as the main window's: the centres may differ by half the difference of the two
frames' extents, which is read from the window manager, and by rounding.

usage: xvfb_dialog_placement.py KESTRIN OUTDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

from xvfb_support import (allowed_actions, check, exit_from_menu, failures, focus, frame_rect, key,
                          screenshot, start_window_manager, stop, wait_for, wait_only, wait_other,
                          wait_window, window_name, xdotool)

kestrin, outdir = sys.argv[1:3]
os.makedirs(outdir, exist_ok=True)

# (keys that open it, its caption, the key that closes it, whether it is a template dialog)
dialogs = [
    (("alt+h", "a"), "Kestrinのﾊﾞｰｼﾞｮﾝ情報", "Return", True),
    (("alt+b", "d"), "表示切替", "Escape", True),
    (("alt+f", "s"), "サンプリング周波数", "Escape", True),
    (("alt+b", "r"), "レンジ", "Escape", True),
    (("alt+w", "s"), "Kestrin", "Return", False),  # the message box: no wave read yet
]
# Where the main window's frame is put.
places = [(40, 30), (420, 260), (150, 300)]

work = tempfile.mkdtemp(prefix="kestrin-placement-")
home = os.path.join(work, "home")
os.makedirs(home)
wm = start_window_manager(home)
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), QT_QPA_PLATFORM="xcb",
           LC_ALL="C.UTF-8")
proc = subprocess.Popen([kestrin], env=env, cwd=work)
try:
    main = wait_window(proc.pid, "無題 - Kestrin")
    if check(main is not None, "main window '無題 - Kestrin' appears"):
        for px, py in places:
            xdotool("windowmove", "--sync", main, str(px), str(py))
            focus(main)
            owner, owner_extents = frame_rect(main)
            print("     main window's frame at %s" % (owner,))
            for keys, caption, close, template in dialogs:
                what = "%s over the main window at %d,%d" % (caption, owner[0], owner[1])
                key(*keys)
                dlg = wait_other(proc.pid, [main])
                if not check(dlg is not None and window_name(dlg) == caption,
                             "%s opens %s" % ("+".join(keys), caption)):
                    continue
                # Wait for the window manager's frame before measuring.
                wait_for(lambda: frame_rect(dlg)[1] != (0, 0, 0, 0))
                rect, extents = frame_rect(dlg)
                tol_x = abs((owner_extents[0] + owner_extents[1]) -
                            (extents[0] + extents[1])) / 2 + 1
                tol_y = abs((owner_extents[2] + owner_extents[3]) -
                            (extents[2] + extents[3])) / 2 + 1
                dx = (rect[0] + rect[2] / 2) - (owner[0] + owner[2] / 2)
                dy = (rect[1] + rect[3] / 2) - (owner[1] + owner[3] / 2)
                check(abs(dx) <= tol_x and abs(dy) <= tol_y,
                      "%s: centred (frame %s, off by %+.1f, %+.1f; allowed %.1f, %.1f)"
                      % (what, rect, dx, dy, tol_x, tol_y))
                actions = allowed_actions(dlg)
                check("_NET_WM_ACTION_CLOSE" in actions and
                      not actions & {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                     "_NET_WM_ACTION_MAXIMIZE_VERT"},
                      "%s: a close button only (%s)" % (caption, sorted(actions)))
                if template and (px, py) == places[0]:
                    screenshot(outdir, "placement-%s.png" % caption)
                focus(dlg)
                key(close)
                check(wait_only(proc.pid, main), "%s closes" % caption)
        exit_from_menu(proc)
finally:
    stop(proc, wm)
    shutil.rmtree(work, ignore_errors=True)

sys.exit(1 if failures else 0)
