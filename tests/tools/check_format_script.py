"""tools/format.sh on a small git tree of its own: --check passes a tree as clang-format
writes it, fails on one that is not and names exactly the files that differ (leaving them
unchanged), leaves the sample inputs under examples/ and tests/fixtures/ alone, and refuses
an unknown option with status 2; without --check it rewrites the files so that --check
passes.

Usage: check_format_script.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

GOOD = "int Add(int a, int b) {\n    return a + b;\n}\n"
BAD = "int  Sub( int a,int b ){ return a-b; }\n"

failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, check=False,
                          timeout=120)


def make_tree(root, source, files):
    os.makedirs(os.path.join(root, "tools"))
    shutil.copy(os.path.join(source, "tools", "format.sh"), os.path.join(root, "tools"))
    shutil.copy(os.path.join(source, ".clang-format"), root)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    run(["git", "init", "-q"], root)
    run(["git", "add", "-A"], root)


def main():
    source = sys.argv[1]
    if shutil.which("clang-format") is None or shutil.which("git") is None:
        print("clang-format or git missing (tools/bootstrap.sh test installs them)")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, "clean")
        make_tree(clean, source, {"core/Good.cpp": GOOD, "core/Good.h": "#pragma once\n",
                                  "examples/sample.h": BAD, "tests/fixtures/x/input.cpp": BAD})
        p = run(["tools/format.sh", "--check"], clean)
        check(p.returncode == 0, f"a formatted tree passes, samples aside ({p.stderr.strip()!r})")

        dirty = os.path.join(tmp, "dirty")
        make_tree(dirty, source, {"core/Good.cpp": GOOD, "core/Bad.cpp": BAD,
                                  "cli/Worse.h": "#pragma once\nint  x ;\n",
                                  "examples/sample.h": BAD})
        p = run(["tools/format.sh", "--check"], dirty)
        # The list follows clang-format's own warnings: from the summary line to the hint.
        lines = p.stderr.splitlines()
        start = next((i for i, line in enumerate(lines) if "differ from .clang-format" in line),
                     len(lines))
        listed = []
        for line in lines[start + 1:]:
            if not line.startswith("  "):
                break
            listed.append(line.strip())
        check(p.returncode == 1, f"a tree with differences fails (status {p.returncode})")
        check(sorted(listed) == ["cli/Worse.h", "core/Bad.cpp"],
              f"the files that differ are named, and only they ({listed})")
        with open(os.path.join(dirty, "core", "Bad.cpp")) as f:
            check(f.read() == BAD, "--check changes nothing")

        p = run(["tools/format.sh", "--chek"], dirty)
        check(p.returncode == 2 and "unknown option" in p.stderr,
              f"an unknown option is refused with status 2 ({p.returncode}, {p.stderr!r})")

        p = run(["tools/format.sh"], dirty)
        check(p.returncode == 0, f"without --check the files are rewritten ({p.stderr!r})")
        p = run(["tools/format.sh", "--check"], dirty)
        check(p.returncode == 0, "after the rewrite --check passes")
        with open(os.path.join(dirty, "examples", "sample.h")) as f:
            check(f.read() == BAD, "the sample input is left as it was")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
