"""No source file of the analysis core grows past 500 lines.

A file that long holds more than one concept; the core is split along them instead (one
header per concept, named after its type or function).

Usage:
  check_file_length.py tree SOURCE_DIR
      every .h and .cpp file directly under core/ has at most 500 lines (as wc -l counts
      them: line feeds); the longer ones are named with their length.
  check_file_length.py rule
      the check itself, on small trees: it refuses a header or a source of 501 lines (and
      one of 501 line feeds without a last one), and lets pass a file of exactly 500 lines,
      a long file of another kind and a long file outside core/.
"""

import os
import sys
import tempfile

LIMIT = 500
FOLDER = "core"
SOURCES = (".h", ".cpp")


def line_count(path):
    with open(path, "rb") as f:
        return f.read().count(b"\n")


def problems(root):
    top = os.path.join(root, FOLDER)
    out = []
    for name in sorted(os.listdir(top)):
        path = os.path.join(top, name)
        if name.endswith(SOURCES) and os.path.isfile(path):
            n = line_count(path)
            if n > LIMIT:
                out.append(f"{FOLDER}/{name}: {n} lines, more than {LIMIT}: split it along its concepts")
    return out


def check_tree(root):
    found = problems(root)
    for p in found:
        print(p, file=sys.stderr)
    return 1 if found else 0


def lines(n, last_feed=True):
    text = "".join(f"int v{i} = {i};\n" for i in range(n))
    return text if last_feed else text + "int tail = 0;"


def check_rule():
    cases = [
        ("a clean tree", {}, False),
        ("500 lines", {"core/Edge.cpp": lines(500)}, False),
        ("a long header", {"core/Long.h": lines(501)}, True),
        ("a long source", {"core/Long.cpp": lines(501)}, True),
        ("a long source without its last line feed", {"core/Long.cpp": lines(501, False)}, True),
        ("a long text of another kind", {"core/CMakeLists.txt": lines(900)}, False),
        ("a long file outside the core", {"render/Long.cpp": lines(900)}, False),
    ]
    failures = 0
    for name, files, refused in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {"core/Short.h": lines(3), **files}.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            got = bool(problems(root))
        if got != refused:
            print(f"rule: {name}: {'refused' if got else 'passed'}", file=sys.stderr)
            failures += 1
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tree":
        return check_tree(sys.argv[2])
    if len(sys.argv) == 2 and sys.argv[1] == "rule":
        return check_rule()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
