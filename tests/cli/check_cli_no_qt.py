"""kestrin-cli links no Qt library and runs where none is installed.

Usage:
  check_cli_no_qt.py libraries KESTRIN_CLI [KESTRIN_CLI_DRAW]
      ldd (every library, recursively) and the ELF's own NEEDED entries name no Qt library;
      the draw program, when given, does: the same look finds Qt where it is.
  check_cli_no_qt.py root KESTRIN_CLI SOURCE_DIR
      a scratch root holding only kestrin-cli and the libraries ldd lists: every verb gives
      there what it gives here, and draw says that its program is missing (status 1).
      Needs chroot (root, or a user namespace); without either the test is skipped (77).
  check_cli_no_qt.py rule SOURCE_DIR
      the configure-time rule (cmake/KestrinLayers.cmake) refuses a program that links Qt
      through another target or by a plain library name, and lets a clean one pass; applied
      to whole layers, it reaches every library and program of their folders and the targets
      named, and leaves out only what it is told to.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

QT = re.compile(r"(^|/)libQt\d")
SKIP = 77


def run(args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, check=False, **kw)


def ldd_libraries(program):
    """(name, resolved path or None) of every library the loader would map, recursively."""
    p = run(["ldd", program], text=True)
    if p.returncode != 0:
        raise RuntimeError(f"ldd {program}: {p.stderr}")
    libs = []
    for line in p.stdout.splitlines():
        line = line.strip()
        m = re.match(r"^(\S+) => (\S+|not found)", line)
        if m:
            libs.append((m.group(1), None if m.group(2) == "not found" else m.group(2)))
        elif line.startswith("/"):
            libs.append((line.split()[0], line.split()[0]))
        # linux-vdso and the like are in the kernel, not in a file
    return libs


def needed(program):
    p = run(["readelf", "-d", program], text=True)
    if p.returncode != 0:
        raise RuntimeError(f"readelf {program}: {p.stderr}")
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", p.stdout)


def check_libraries(cli, draw):
    errors = []
    libs = ldd_libraries(cli)
    if not any(name.startswith("libc.so") for name, _ in libs):
        errors.append(f"ldd of kestrin-cli lists no C library: {libs}")
    qt = [name for name, _ in libs if QT.search(name)]
    if qt:
        errors.append(f"kestrin-cli loads Qt: {qt}")
    missing = [name for name, path in libs if path is None]
    if missing:
        errors.append(f"kestrin-cli needs libraries that are not found: {missing}")
    direct = needed(cli)
    if not direct or [n for n in direct if QT.search(n)]:
        errors.append(f"kestrin-cli's NEEDED entries: {direct}")
    if draw:
        drawn = [name for name, _ in ldd_libraries(draw) if QT.search(name)]
        if not any(n.startswith("libQt6Gui") for n in drawn):
            errors.append(f"the same look finds no Qt in kestrin-cli-draw: {drawn}")
    return errors


def build_root(cli, root):
    """A root with kestrin-cli in /bin and exactly the libraries ldd lists for it."""
    os.makedirs(os.path.join(root, "bin"))
    shutil.copy2(cli, os.path.join(root, "bin", "kestrin-cli"))
    for _, path in ldd_libraries(cli):
        target = root + path
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.realpath(path), target)
    os.makedirs(os.path.join(root, "work"))
    os.makedirs(os.path.join(root, "tmp"))
    os.makedirs(os.path.join(root, "proc"))


def chroot_prefix(root):
    """The command that runs a program inside root, or None when this system allows none."""
    # With its own /proc where the system lets us mount one (the sanitizers read it), in a
    # mount namespace that ends with the process; a bare chroot otherwise.
    proc = ["--mount", "--pid", "--fork", f"--mount-proc={root}/proc", "chroot", root]
    for prefix in (["unshare"] + proc, ["unshare", "--user", "--map-root-user"] + proc,
                   ["chroot", root]):
        p = run(prefix + ["/bin/kestrin-cli", "--version"])
        if p.returncode == 0:
            return prefix
    return None


def check_root(cli, source):
    errors = []
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "root")
        build_root(cli, root)
        qt_files = [os.path.join(d, n) for d, _, names in os.walk(root) for n in names
                    if QT.search(n)]
        if qt_files:
            return [f"the scratch root holds Qt: {qt_files}"]
        prefix = chroot_prefix(root)
        if prefix is None:
            print("SKIPPED: neither chroot nor a user namespace is allowed here")
            return None

        coeff = os.path.join(source, "examples", "coeff0.txt")
        wav_dir = os.path.join(source, "tests", "fixtures", "wav", "generated")
        waves = sorted(n for n in os.listdir(wav_dir) if n.endswith(".wav"))[:6] + [
            "pywave-u8-mono-8000.wav", "sox-s16-stereo-22050.wav"]
        shutil.copy(coeff, os.path.join(root, "work", "coeff.txt"))
        outside = os.path.join(tmp, "outside")
        os.makedirs(os.path.join(outside, "batch"))
        os.makedirs(os.path.join(root, "work", "batch"))
        for n in waves:
            shutil.copy(os.path.join(wav_dir, n), os.path.join(root, "work", n))

        # The same verbs with paths inside the root and outside it.
        env = {k: v for k, v in os.environ.items() if not k.startswith("LD_")}
        verbs = [["response", "{w}/coeff.txt"], ["stages", "{w}/coeff.txt"],
                 ["info", "{w}/pywave-u8-mono-8000.wav"],
                 ["filter", "{w}/coeff.txt", "{w}/sox-s16-stereo-22050.wav", "{w}/one.wav"],
                 ["filter", "{w}/coeff.txt"] + ["{w}/" + n for n in waves] +
                 ["-d", "{w}/batch", "-j", "3"]]
        for n in waves:
            shutil.copy(os.path.join(wav_dir, n), outside)
        if len(os.listdir(os.path.join(outside))) < 7:
            errors.append("too few waves for the batch")
        shutil.copy(coeff, os.path.join(outside, "coeff.txt"))
        for args in verbs:
            inside = run(prefix + ["/bin/kestrin-cli"] + [a.format(w="/work") for a in args],
                         env=env)
            here = run([cli] + [a.format(w=outside) for a in args], env=env)
            what = " ".join(args[:1] + (["-d"] if "-d" in args else []))
            # The batch's messages come in the order its files finish.
            err_in = sorted(inside.stderr.replace(b"/work", b"").splitlines())
            err_here = sorted(here.stderr.replace(outside.encode(), b"").splitlines())
            if inside.returncode != here.returncode or inside.stdout != here.stdout or \
                    err_in != err_here:
                errors.append(f"{what} in the root: status {inside.returncode} "
                              f"{inside.stderr[:300]!r}; here {here.returncode} "
                              f"{here.stderr[:300]!r}")
        if not os.path.exists(os.path.join(outside, "one.wav")):
            errors.append("filter wrote nothing outside the root")
        pairs = [("one.wav", "one.wav")] + [(f"batch/{n}", f"batch/{n}") for n in
                                            os.listdir(os.path.join(outside, "batch"))]
        for a, b in pairs:
            inside_file = os.path.join(root, "work", a)
            if not os.path.exists(inside_file):
                errors.append(f"{a} was not written in the root")
                continue
            with open(inside_file, "rb") as f1, open(os.path.join(outside, b), "rb") as f2:
                if f1.read() != f2.read():
                    errors.append(f"{a} differs between the root and here")

        # draw needs its own program, which is not in the root.
        p = run(prefix + ["/bin/kestrin-cli", "draw", "response", "-o", "/work/x.png"], env=env)
        err = p.stderr.decode("utf-8", "replace")
        if p.returncode != 1 or err.count("\n") != 1 or \
                not err.startswith("kestrin-cli: draw: ") or "kestrin-cli-draw" not in err or \
                os.path.exists(os.path.join(root, "work", "x.png")):
            errors.append(f"draw in the root: status {p.returncode} {err!r}")
    return errors


def configure(tmp, body):
    """Configures a scratch project whose top-level list ends with `body`; the result."""
    with open(os.path.join(tmp, "main.cpp"), "w", encoding="ascii") as f:
        f.write("int main() { return 0; }\n")
    with open(os.path.join(tmp, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write(body)
    return run(["cmake", "-S", tmp, "-B", os.path.join(tmp, "build")], text=True)


def check_rule(source):
    errors = []
    layers = os.path.abspath(os.path.join(source, "cmake", "KestrinLayers.cmake"))
    head = ("cmake_minimum_required(VERSION 3.25)\n"
            "project(RuleCheck LANGUAGES CXX)\n"
            f"include({layers})\n"
            "add_library(middle INTERFACE)\n")
    cases = [
        ("through an interface target", "target_link_libraries(middle INTERFACE Qt6::Gui)",
         True),
        ("by a plain library name", "target_link_libraries(middle INTERFACE Qt6Svg)", True),
        ("by a library path", "target_link_libraries(middle INTERFACE /usr/lib/libQt6DBus.so)",
         True),
        ("without Qt", "target_link_libraries(middle INTERFACE m)", False),
    ]
    for what, link, refused in cases:
        with tempfile.TemporaryDirectory() as tmp:
            p = configure(tmp, head + f"{link}\n"
                          "add_executable(program main.cpp)\n"
                          "target_link_libraries(program PRIVATE middle)\n"
                          "kestrin_forbid_qt(program)\n")
            said = "program must not depend on Qt" in p.stderr
            if refused and (p.returncode == 0 or not said):
                errors.append(f"{what}: the rule let it pass: {p.stderr[-300:]!r}")
            if not refused and p.returncode != 0:
                errors.append(f"{what}: refused: {p.stderr[-300:]!r}")

    # Whole layers: the folder `lower` holds a library and a program, and the top a program
    # of its own; `qt` names the one that links Qt (through `middle`), the call is the rule
    # as the top-level list gives it, and the target it must name when it refuses (None:
    # it must let the build pass).
    layer_cases = [
        ("a library of a layer", "lowlib", "DIRECTORIES lower", "lowlib"),
        ("a program of a layer", "lowprog", "DIRECTORIES lower", "lowprog"),
        ("a program of a layer left out", "lowprog", "DIRECTORIES lower EXCEPT lowprog", None),
        ("a target named beside the layers", "top", "DIRECTORIES lower TARGETS top", "top"),
        ("a target outside the layers", "top", "DIRECTORIES lower", None),
        ("a folder the build did not add", "lowlib", "DIRECTORIES elsewhere TARGETS nothing",
         None),
        ("without Qt", None, "DIRECTORIES lower TARGETS top", None),
    ]
    for what, qt, call, named in layer_cases:
        with tempfile.TemporaryDirectory() as tmp:
            def links(target):
                return "middle" if target == qt else "m"
            os.makedirs(os.path.join(tmp, "lower"))
            with open(os.path.join(tmp, "lower", "CMakeLists.txt"), "w",
                      encoding="utf-8") as f:
                f.write(f"add_library(lowlib STATIC ../main.cpp)\n"
                        f"target_link_libraries(lowlib PRIVATE {links('lowlib')})\n"
                        f"add_executable(lowprog ../main.cpp)\n"
                        f"target_link_libraries(lowprog PRIVATE {links('lowprog')})\n")
            p = configure(tmp, head + "target_link_libraries(middle INTERFACE Qt6Svg)\n"
                          "add_subdirectory(lower)\n"
                          "add_executable(top main.cpp)\n"
                          f"target_link_libraries(top PRIVATE {links('top')})\n"
                          f"kestrin_forbid_qt_in({call})\n")
            if named is not None:
                said = f"{named} must not depend on Qt" in p.stderr
                if p.returncode == 0 or not said:
                    errors.append(f"layers, {what}: the rule let it pass: {p.stderr[-300:]!r}")
            elif p.returncode != 0:
                errors.append(f"layers, {what}: refused: {p.stderr[-300:]!r}")
    return errors


def main():
    mode = sys.argv[1]
    if mode == "libraries":
        errors = check_libraries(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    elif mode == "root":
        errors = check_root(sys.argv[2], sys.argv[3])
        if errors is None:
            return SKIP
    elif mode == "rule":
        errors = check_rule(sys.argv[2])
    else:
        print(f"unknown mode {mode}")
        return 2
    for e in errors:
        print("FAILED:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
