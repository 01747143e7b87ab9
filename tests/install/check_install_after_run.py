"""Installing right after the README's run command: `./run.sh` in a copy of the source tree
(no display, so it builds and runs the command-line example), then
`cmake --install build/run --prefix PREFIX` into a scratch prefix, which must succeed and
put every file of an install in place, and the programs installed there must run.

The copy keeps the files' times and stays in SCRATCH between runs, so that a second run
compiles only what changed; what an install copies out of the build tree is removed before
each run, so that only what run.sh builds is there to install.

Usage: check_install_after_run.py name=value... (see layout.Build; scratch=SCRATCH)"""

import os
import re
import shutil
import subprocess
import sys

import layout
from layout import Failures, run

# Not part of a fresh clone: build trees and the tools' leftovers.
LEFT_OUT = {".git", "build", "out", ".cache", "__pycache__"}


def copy_tree(source, copy):
    """Brings the copy up to the source: files copied with their times where they differ,
    files that the source no longer has removed (the copy's own build tree is kept)."""
    wanted = set()
    for folder, dirs, names in os.walk(source):
        rel_folder = os.path.relpath(folder, source)
        dirs[:] = [d for d in dirs if d not in LEFT_OUT and
                   not (rel_folder == "." and d.startswith("build"))]
        os.makedirs(os.path.join(copy, rel_folder), exist_ok=True)
        for name in names:
            rel = os.path.normpath(os.path.join(rel_folder, name))
            wanted.add(rel)
            src, dst = os.path.join(source, rel), os.path.join(copy, rel)
            s = os.stat(src)
            try:
                d = os.stat(dst)
                if d.st_size == s.st_size and d.st_mtime_ns == s.st_mtime_ns:
                    continue
            except FileNotFoundError:
                pass
            shutil.copy2(src, dst)
    for folder, dirs, names in os.walk(copy):
        rel_folder = os.path.relpath(folder, copy)
        if rel_folder == ".":
            dirs[:] = [d for d in dirs if d not in LEFT_OUT and not d.startswith("build")]
        for name in names:
            rel = os.path.normpath(os.path.join(rel_folder, name))
            if rel not in wanted:
                os.remove(os.path.join(copy, rel))


def remove_install_sources(build_dir):
    """Removes the files of the build tree that its install rules copy (the programs, the
    manual pages, the icons, ...), as they name them in its cmake_install.cmake files; the
    compiled objects stay."""
    if not os.path.isdir(build_dir):
        return
    named = set()
    for folder, _, names in os.walk(build_dir):
        if "cmake_install.cmake" in names:
            with open(os.path.join(folder, "cmake_install.cmake"), encoding="utf-8") as f:
                named.update(re.findall(r'"(' + re.escape(build_dir) + r'/[^"$]+)"', f.read()))
    for path in named:
        if not path.endswith(".cmake") and os.path.lexists(path) and not os.path.isdir(path):
            os.remove(path)


def main():
    build = layout.Build(sys.argv[1:])
    f = Failures()
    copy = os.path.join(build.scratch, "source")
    prefix = os.path.join(build.scratch, "prefix")
    copy_tree(build.source_dir, copy)
    remove_install_sources(os.path.join(copy, "build", "run"))

    # As a newcomer runs it on a machine without a display.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    # The longest test of the suite, mostly this build: half the machine, the other tests
    # share the rest.
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(max(4, (os.cpu_count() or 2) // 2)))
    p = subprocess.run(["./run.sh"], cwd=copy, env=env, capture_output=True, text=True,
                       timeout=1500, check=False)
    if not f.expect(p.returncode == 0, f"./run.sh: status {p.returncode}\n{p.stdout[-3000:]}"
                                       f"{p.stderr[-3000:]}"):
        return f.report()
    f.expect("Stages of examples/coeff0.txt" in p.stdout,
             f"./run.sh without a display runs the example: {p.stdout[-1000:]!r}")

    shutil.rmtree(prefix, ignore_errors=True)
    p = run(["cmake", "--install", os.path.join(copy, "build", "run"), "--prefix", prefix])
    if not f.expect(p.returncode == 0, f"cmake --install build/run after ./run.sh: status "
                                       f"{p.returncode}\n{p.stdout}{p.stderr}"):
        return f.report()
    expected = layout.expected_files(build)
    got = layout.files_below(prefix)
    f.expect(got == expected, "installed after ./run.sh:\n  missing " +
             repr(sorted(set(expected) - set(got))) + "\n  not expected " +
             repr(sorted(set(got) - set(expected))))

    bindir = os.path.join(prefix, "bin")
    env = layout.clean_env({"PATH": bindir + ":/usr/bin:/bin", "QT_QPA_PLATFORM": "offscreen",
                            "HOME": build.scratch})
    for program in build.programs:
        p = run([program, "--version"], env=env, cwd=build.scratch)
        f.expect(p.returncode == 0 and p.stdout == f"{program} {build.version}\n",
                 f"installed {program} --version: {p.returncode} {p.stdout!r} {p.stderr!r}")
    p = run(["man", "-w", "kestrin-cli"], env=env)
    f.expect(p.stdout.strip() == os.path.join(prefix, "share", "man", "man1", "kestrin-cli.1.gz"),
             f"man -w kestrin-cli: {p.stdout!r} {p.stderr!r}")
    return f.report()


if __name__ == "__main__":
    sys.exit(main())
