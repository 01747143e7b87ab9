"""The includes of the platform layer run one way, along platform/include_order.txt.

Usage:
  check_platform_includes.py tree SOURCE_DIR
      every file of platform/ belongs to a concept of the list, every concept of the list has
      a file, and each include of one of the platform's files names its own concept or one
      listed above it (so there is no cycle and no pair that includes each other). Of the
      other layers platform/ includes only core/ and render/ headers and the res/ headers the
      list names; res/ includes only the platform headers the list names.
  check_platform_includes.py rule
      the check itself, on small trees: it refuses a back arrow, a pair that includes each
      other, a file missing from the list, a concept without a file, a concept listed twice,
      the program's ids or the window's code included by the platform, a platform header
      the resources may not include, and lets a clean tree pass.
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp")


def read_order(path):
    """The concepts in order, and the named sections' lists of headers."""
    order, sections, section = [], {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
                sections[section] = []
            elif section is None:
                order.append(line)
            else:
                sections[section].append(line)
    return order, sections


def sources(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder) if n.endswith(SOURCES))


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def concept(name):
    return os.path.splitext(name)[0]


def check(source):
    errors = []
    platform = os.path.join(source, "platform")
    order, sections = read_order(os.path.join(platform, "include_order.txt"))
    rank = {}
    for i, c in enumerate(order):
        if c in rank:
            errors.append(f"{c} is listed twice")
        rank.setdefault(c, i)
    files = sources(platform)
    concepts = {concept(n) for n in files}
    for n in files:
        if concept(n) not in rank:
            errors.append(f"platform/{n} belongs to no concept of the list")
    for c in order:
        if c not in concepts:
            errors.append(f"{c} is listed, but platform/ has no file of it")
    lower = set(sources(os.path.join(source, "core"))) | set(
        sources(os.path.join(source, "render")))
    res = set(sources(os.path.join(source, "res")))
    res_allowed = set(sections.get("res headers platform may include", []))
    for n in files:
        here = concept(n)
        for inc in includes(os.path.join(platform, n)):
            if inc in files:
                there = concept(inc)
                if there != here and here in rank and there in rank and \
                        rank[there] > rank[here]:
                    errors.append(f"platform/{n} includes {inc}, which is listed after it")
            elif inc in res:
                if inc not in res_allowed:
                    errors.append(f"platform/{n} includes res/{inc}")
            elif inc not in lower:
                errors.append(f"platform/{n} includes {inc}, which no lower layer holds")
    platform_allowed = set(sections.get("platform headers res may include", []))
    for n in sources(os.path.join(source, "res")):
        for inc in includes(os.path.join(source, "res", n)):
            if inc in files and inc not in platform_allowed:
                errors.append(f"res/{n} includes platform/{inc}")
    return errors


def write_tree(root, order, files):
    """A source tree: platform/include_order.txt from `order`, and `files` (path: the
    names it includes)."""
    os.makedirs(os.path.join(root, "platform"))
    with open(os.path.join(root, "platform", "include_order.txt"), "w",
              encoding="utf-8") as f:
        f.write(order)
    for path, names in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write("".join(f'#include "{name}"\n' for name in names))


def check_rule():
    errors = []
    order = ("# low first\nLow\nMiddle\nHigh\n"
             "[res headers platform may include]\nResourceTypes.h\n"
             "[platform headers res may include]\nLow.h\n")
    clean = {
        "platform/Low.h": [], "platform/Low.cpp": ["Low.h", "Core.h"],
        "platform/Middle.h": ["Low.h", "ResourceTypes.h"], "platform/Middle.cpp": ["Middle.h"],
        "platform/High.h": ["Middle.h"], "platform/High.cpp": ["High.h", "Low.h", "Chart.h"],
        "core/Core.h": [], "render/Chart.h": [],
        "res/ResourceTypes.h": [], "res/Resource.h": [], "res/Data.cpp": ["Low.h", "Resource.h"],
        "app/Window.h": [],
    }

    def changed(**edits):
        tree = dict(clean)
        for path, names in edits.items():
            tree[path.replace("__", "/").replace("_dot_", ".")] = names
        return tree

    # (what, the order file, the files, a text the refusal must hold; None: must pass)
    cases = [
        ("a clean tree", order, clean, None),
        ("a back arrow", order, changed(platform__Low_dot_cpp=["Low.h", "High.h"]),
         "platform/Low.cpp includes High.h, which is listed after it"),
        ("a pair that includes each other", order,
         changed(platform__Middle_dot_cpp=["Middle.h", "High.h"]),
         "platform/Middle.cpp includes High.h, which is listed after it"),
        ("a file missing from the list", order, changed(platform__Extra_dot_h=[]),
         "platform/Extra.h belongs to no concept of the list"),
        ("a concept without a file", order.replace("High\n", "High\nGone\n"), clean,
         "Gone is listed, but platform/ has no file of it"),
        ("a concept listed twice", order.replace("High\n", "High\nLow\n"), clean,
         "Low is listed twice"),
        ("the program's ids", order, changed(platform__High_dot_cpp=["High.h", "Resource.h"]),
         "platform/High.cpp includes res/Resource.h"),
        ("the window's code", order, changed(platform__High_dot_cpp=["High.h", "Window.h"]),
         "platform/High.cpp includes Window.h, which no lower layer holds"),
        ("a platform header the resources may not include", order,
         changed(res__Data_dot_cpp=["Middle.h"]), "res/Data.cpp includes platform/Middle.h"),
    ]
    for what, text, tree, refusal in cases:
        with tempfile.TemporaryDirectory() as tmp:
            write_tree(tmp, text, tree)
            found = check(tmp)
        if refusal is None and found:
            errors.append(f"{what}: refused: {found}")
        if refusal is not None and refusal not in found:
            errors.append(f"{what}: not refused as '{refusal}' (got {found})")
    return errors


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "tree" and len(sys.argv) == 3:
        errors = check(sys.argv[2])
    elif mode == "rule":
        errors = check_rule()
    else:
        print(__doc__)
        return 2
    for e in errors:
        print("FAILED:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
