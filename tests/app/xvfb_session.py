#!/usr/bin/env python3
"""Runs a command on an X server of its own: Xvfb on a display number the server picks
(so any number of these run side by side, and beside any other X server), with its own
cookie, optionally a window manager on it; DISPLAY and XAUTHORITY name them to the
command. The command's exit status is this script's; the server and the window manager
end with it, also when the command or this script is killed.

usage: xvfb_session.py [--screen WxHxD] [--wm fluxbox|openbox] [--] COMMAND [ARG...]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import xvfb_support


def main():
    parser = argparse.ArgumentParser(prog="xvfb_session.py")
    parser.add_argument("--screen", default="1280x1024x24")
    parser.add_argument("--wm", choices=("fluxbox", "openbox"))
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    scratch = tempfile.mkdtemp(prefix="kestrin-xsession-")
    display = wm = child = None

    # ctest ends a test that runs too long with SIGTERM or SIGKILL; on SIGTERM (and Ctrl+C)
    # the command is ended first, then the server. On SIGKILL the server and the window
    # manager get SIGTERM from the kernel when this process is gone.
    def ended(signum, _frame):
        if child is not None and child.poll() is None:
            child.send_signal(signum)
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, ended)
    signal.signal(signal.SIGINT, ended)
    try:
        try:
            display = xvfb_support.start_display(scratch, args.screen)
        except xvfb_support.DisplayError as e:
            print("xvfb_session: %s" % e, file=sys.stderr)
            return 1
        print("xvfb_session: %s on display %s" % (" ".join(command), display.name),
              flush=True)
        if args.wm:
            home = os.path.join(scratch, "home")
            os.makedirs(home)
            wm = xvfb_support.start_window_manager(home, args.wm, display.env)
            if xvfb_support.failures:
                return 1
        child = subprocess.Popen(command, env=display.env)
        return child.wait()
    finally:
        if child is not None and child.poll() is None:
            child.terminate()
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        if wm is not None:
            xvfb_support.stop(wm)
        if display is not None:
            display.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
