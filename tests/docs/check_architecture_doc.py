"""docs/architecture.md names only what is there, so the map cannot rot unnoticed.

Usage:
  check_architecture_doc.py tree SOURCE_DIR
      every name the document gives in backticks exists: a path with a folder
      (`core/WaveWriter.cpp`) exists under SOURCE_DIR; a bare file name (`CMakeLists.txt`)
      is the name of some file of the tree; a code name (`CWaveSummary`,
      `CWindowModel::cascade`, `m_pInL`, `kestrin_forbid_qt_in`, `kestrin-cli-draw`) occurs
      as a whole word in a source, build or script file. Plain lowercase words, prefixes
      (`m_`), commands with arguments and quoted texts are not names and are left alone.
  check_architecture_doc.py rule
      the check itself, on a small tree: it reports a missing path, a missing bare file, a
      code name that occurs nowhere and each part of a qualified name, and lets the names
      that are there pass.
"""

import os
import re
import sys
import tempfile

DOCUMENT = os.path.join("docs", "architecture.md")
SKIP_DIRS = {".git", "build", "__pycache__"}
SOURCE_EXTENSIONS = (".h", ".cpp", ".py", ".cmake", ".txt", ".sh", ".in", ".inc", ".json")
FILE_NAME = re.compile(r"^[\w.+-]+\.[A-Za-z0-9]+$")
PATH = re.compile(r"^[\w.+-]+(/[\w.+-]+)*/?$")
# A code name, or one qualified by "::"; a trailing "()" is allowed.
CODE = re.compile(r"^[A-Za-z_][\w-]*(::[A-Za-z_~][\w-]*)*(\(\))?$")
SPAN = re.compile(r"`([^`\n]+)`")


def walk(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS]
        for name in files:
            yield os.path.join(folder, name)


def looks_like_code(name):
    """A name of the code rather than an ordinary word: it has an underscore, a hyphen, a
    scope or a capital letter."""
    return any(c in name for c in "_-:") or any(c.isupper() for c in name)


def problems(root):
    with open(os.path.join(root, DOCUMENT), encoding="utf-8") as f:
        text = f.read()
    files = list(walk(root))
    names = {os.path.basename(p) for p in files}
    corpus = []
    for p in files:
        if p.endswith(SOURCE_EXTENSIONS) and not p.endswith(DOCUMENT):
            with open(p, encoding="utf-8", errors="replace") as f:
                corpus.append(f.read())
    corpus = "\n".join(corpus)

    found = []
    for span in dict.fromkeys(SPAN.findall(text)):
        if "/" in span and PATH.match(span):
            if not os.path.exists(os.path.join(root, span)):
                found.append(f"{span}: no such path")
        elif FILE_NAME.match(span):
            if span not in names:
                found.append(f"{span}: no file of that name")
        elif CODE.match(span) and looks_like_code(span) and not span.endswith("_"):
            for part in span.removesuffix("()").split("::"):
                word = re.compile(r"(?<![\w-])" + re.escape(part) + r"(?![\w-])")
                if not word.search(corpus):
                    found.append(f"{span}: {part} occurs in no source")
    return found


def check_tree(root):
    found = problems(root)
    for p in found:
        print(f"{DOCUMENT}: {p}", file=sys.stderr)
    return 1 if found else 0


def check_rule():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "core"))
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "core", "Thing.h"), "w", encoding="utf-8") as f:
            f.write("class CThing { void Settle(); int m_bFlag; };\n")
        with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write("add_executable(kestrin-cli main.cpp)\n")
        with open(os.path.join(root, DOCUMENT), "w", encoding="utf-8") as f:
            f.write(
                "`core/Thing.h` `core/` `CMakeLists.txt` `CThing::Settle` `m_bFlag`\n"
                "`kestrin-cli` `Settle()` `kestrin-cli filter` `-d DIR` `name=value` `b` `m_`\n"
                "`core/Gone.h` `gone/` `Gone.cpp` `CGone` `CThing::Vanish` `m_bFla` `kestrin-cl`\n"
                "`CThingy`\n"
            )
        got = problems(root)
    want = [
        "core/Gone.h: no such path",
        "gone/: no such path",
        "Gone.cpp: no file of that name",
        "CGone: CGone occurs in no source",
        "CThing::Vanish: Vanish occurs in no source",
        "m_bFla: m_bFla occurs in no source",
        "kestrin-cl: kestrin-cl occurs in no source",
        "CThingy: CThingy occurs in no source",
    ]
    if got != want:
        print(f"the check found {got}, expected {want}", file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "tree":
        return check_tree(argv[2])
    if len(argv) == 2 and argv[1] == "rule":
        return check_rule()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
