"""kestrin-cli draw hands the verb to kestrin-cli-draw: the same process (exec), the same
arguments, the same output, messages and status; where the helper is looked for; and what
happens when it is missing.

Usage: check_cli_draw_helper.py KESTRIN_CLI KESTRIN_CLI_DRAW SOURCE_DIR
"""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading


def run(args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, check=False, **kw)


def file_bytes(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        data = f.read()
    return re.sub(rb"/CreationDate \(D:[0-9Z+'-]*\)", b"", data)  # a PDF's clock


def main():
    cli, helper, source = (os.path.abspath(a) for a in sys.argv[1:4])
    errors = []
    coeff = os.path.join(source, "examples", "coeff0.txt")
    wav = os.path.join(source, "tests", "fixtures", "wav", "generated", "sox-s16-stereo-8000.wav")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    with tempfile.TemporaryDirectory() as tmp:
        # Through kestrin-cli and straight from the helper: everything observable is alike.
        cases = [
            ["response", "--coeff", coeff, "-o", "{out}.png"],
            ["coefficients", "--coeff", coeff, "-o", "{out}.svg", "--size", "300x200"],
            ["waves", "--coeff", coeff, "--wave", wav, "-o", "{out}.pdf", "--page"],
            ["waves", "--wave", wav, "--fs", "8000", "--gain-range", "60", "-o", "{out}.png"],
            [],
            ["response"],
            ["sideways", "-o", "{out}.png"],
            ["response", "-o", "{out}.png", "--size", "0x0"],
            ["response", "-o", "{out}.gif"],
            ["response", "--coeff", os.path.join(tmp, "missing.txt"), "-o", "{out}.png"],
            ["response", "-o", os.path.join(tmp, "no-folder", "x.png")],
        ]
        for i, args in enumerate(cases):
            a = [x.format(out=os.path.join(tmp, f"via-cli-{i}")) for x in args]
            b = [x.format(out=os.path.join(tmp, f"direct-{i}")) for x in args]
            p = run([cli, "draw", *a], env=env)
            q = run([helper, "draw", *b], env=env)
            via = [file_bytes(x) for x in a if x.startswith(os.path.join(tmp, "via-cli"))]
            direct = [file_bytes(x) for x in b if x.startswith(os.path.join(tmp, "direct"))]
            norm = lambda s, tag: s.replace(os.path.join(tmp, tag).encode(), b"")  # noqa: E731
            if (p.returncode, p.stdout, norm(p.stderr, f"via-cli-{i}")) != \
                    (q.returncode, q.stdout, norm(q.stderr, f"direct-{i}")) or via != direct:
                errors.append(f"draw {args}: via kestrin-cli {p.returncode} {p.stderr[:200]!r}"
                              f", direct {q.returncode} {q.stderr[:200]!r}, files alike: "
                              f"{via == direct}")
            if i < 4 and (p.returncode != 0 or not via or via[0] is None):
                errors.append(f"draw {args}: no picture ({p.returncode} {p.stderr!r})")

        # Arguments reach the helper as they are: no shell reads them.
        odd = os.path.join(tmp, "a $(touch pwned) ; b * 'c' \"d\" \\e\n.png")
        p = run([cli, "draw", "response", "-o", odd], env=env, cwd=tmp)
        if p.returncode != 0 or not os.path.exists(odd) or os.path.exists(
                os.path.join(tmp, "pwned")):
            errors.append(f"an odd file name: status {p.returncode} {p.stderr!r}")

        # The same process: the helper replaces kestrin-cli. A wave from a pipe holds it
        # while the test looks at what runs under kestrin-cli's process id.
        for ending in ("eof", "signal"):
            fifo = os.path.join(tmp, f"wave-{ending}.fifo")
            os.mkfifo(fifo)
            proc = subprocess.Popen([cli, "draw", "waves", "--wave", fifo, "-o",
                                     os.path.join(tmp, f"fifo-{ending}.png")],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            result = {}

            def watch():
                result["out"], result["err"] = proc.communicate()
                # Should the process end without opening the pipe, the test's own open
                # below must not wait for it for ever.
                result["fd"] = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)

            watcher = threading.Thread(target=watch)
            watcher.start()
            with open(fifo, "wb") as w:  # returns once a reader has opened the pipe
                try:
                    exe = os.readlink(f"/proc/{proc.pid}/exe")
                except OSError as e:
                    exe = f"nothing ({e})"
                if os.path.realpath(exe) != os.path.realpath(helper):
                    errors.append(f"process {proc.pid} runs {exe}, not the helper")
                if ending == "signal":
                    proc.send_signal(signal.SIGTERM)
                else:
                    w.write(b"RIFF")
            watcher.join()
            os.close(result["fd"])
            out, err = result["out"], result["err"]
            if ending == "signal" and proc.returncode != -signal.SIGTERM:
                errors.append(f"a signal to the helper: status {proc.returncode}")
            if ending == "eof" and (proc.returncode != 1 or out or
                                    not err.startswith(f"kestrin-cli: {fifo}: ".encode())):
                errors.append(f"a cut pipe: status {proc.returncode} {err!r}")

        # Where the helper is found: beside kestrin-cli (the real file, wherever a link to it
        # stands), then ../libexec/kestrin from there.
        reference = os.path.join(tmp, "reference.png")
        run([helper, "draw", "response", "--coeff", coeff, "-o", reference], env=env)

        def layout(name, beside=None, libexec=None):
            top = os.path.join(tmp, name)
            bin_dir = os.path.join(top, "bin")
            os.makedirs(bin_dir)
            shutil.copy2(cli, bin_dir)
            if beside is not None:
                beside(os.path.join(bin_dir, "kestrin-cli-draw"))
            if libexec is not None:
                d = os.path.join(top, "libexec", "kestrin")
                os.makedirs(d)
                libexec(os.path.join(d, "kestrin-cli-draw"))
            return top, os.path.join(bin_dir, "kestrin-cli")

        def real(path):
            shutil.copy2(helper, path)

        def script(path):
            with open(path, "w", encoding="ascii") as f:
                f.write('#!/bin/sh\necho "beside: $*"\nexit 3\n')
            os.chmod(path, 0o755)

        def not_executable(path):
            shutil.copy2(helper, path)
            os.chmod(path, stat.S_IRUSR | stat.S_IWUSR)

        def draw(program, name):
            out = os.path.join(tmp, name)
            return run([program, "draw", "response", "--coeff", coeff, "-o", out], env=env), out

        top, program = layout("installed", libexec=real)
        p, out = draw(program, "installed.png")
        if p.returncode != 0 or file_bytes(out) != file_bytes(reference):
            errors.append(f"helper in libexec/kestrin: status {p.returncode} {p.stderr!r}")

        top, program = layout("first", beside=script, libexec=real)
        p, out = draw(program, "first.png")
        if p.returncode != 3 or p.stdout != f"beside: draw response --coeff {coeff} -o {out}\n"\
                .encode() or os.path.exists(out):
            errors.append(f"the helper beside comes first: {p.returncode} {p.stdout!r}")

        top, program = layout("blocked", beside=not_executable, libexec=real)
        p, out = draw(program, "blocked.png")
        if p.returncode != 0 or file_bytes(out) != file_bytes(reference):
            errors.append(f"an unusable helper beside, a good one in libexec: {p.returncode}")

        link_dir = os.path.join(tmp, "links")
        os.mkdir(link_dir)
        link = os.path.join(link_dir, "kestrin-cli")
        os.symlink(os.path.abspath(cli), link)
        p, out = draw(link, "linked.png")
        if p.returncode != 0 or file_bytes(out) != file_bytes(reference):
            errors.append(f"kestrin-cli through a link: {p.returncode} {p.stderr!r}")

        for name, kwargs, reason in (("missing", {}, "No such file or directory"),
                                     ("unusable", {"beside": not_executable,
                                                   "libexec": not_executable},
                                      "Permission denied")):
            top, program = layout(name, **kwargs)
            p, out = draw(program, f"{name}.png")
            err = p.stderr.decode("utf-8", "replace")
            places = [os.path.join(top, "bin"), os.path.join(top, "libexec", "kestrin")]
            if p.returncode != 1 or p.stdout or err.count("\n") != 1 or \
                    not err.startswith("kestrin-cli: draw: ") or reason not in err or \
                    "kestrin-cli-draw" not in err or not all(x in err for x in places) or \
                    os.path.exists(out):
                errors.append(f"helper {name}: status {p.returncode} {err!r}")
            # The other verbs do not need it.
            p = run([program, "stages", coeff])
            if p.returncode != 0 or p.stdout.splitlines()[0] != b"2":
                errors.append(f"helper {name}: stages {p.returncode} {p.stderr!r}")

    for e in errors:
        print("FAILED:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
