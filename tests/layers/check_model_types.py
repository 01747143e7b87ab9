"""Two rules of the filter model that the compiler cannot see.

Usage:
  check_model_types.py tree SOURCE_DIR
      nothing under cli/ names CAnalysisState or includes AnalysisState.h (the command line
      reads coefficients and waves through the readers' values, and draws through the
      render layer); and exactly one type of the tree holds a biquad section's five
      coefficients (double members a0, a1, a2, b1 and b2): Biquad in core/Biquad.h.
  check_model_types.py rule
      the check itself, on small trees: it refuses the state named in a cli/ comment, the
      state's header included by cli/, a second section struct (also one spelled a member a
      line, in a test or a benchmark), a tree without Biquad, and lets a clean tree pass.
"""

import os
import re
import sys
import tempfile

SOURCES = (".h", ".cpp")
FOLDERS = ("core", "cli", "render", "app", "platform", "bench", "tests", "fuzz")
FIELDS = {"a0", "a1", "a2", "b1", "b2"}
HOME = ("core/Biquad.h", "Biquad")

TYPE_HEAD = re.compile(r"\b(?:struct|class)\s+(\w+)[^;{()]*\{")
DOUBLE_DECL = re.compile(r"^\s*(?:const\s+)?double\s+([^;(){}]+);", re.M)
LINE_COMMENT = re.compile(r"//[^\n]*")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)


def sources(root, folders):
    for folder in folders:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCES):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def body_at(text, open_brace):
    """The text between the brace at open_brace and its partner (the rest when unbalanced)."""
    depth = 0
    for i in range(open_brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_brace + 1 : i]
    return text[open_brace + 1 :]


def own_members(body):
    """The body without the bodies of the functions and types nested in it."""
    out, depth = [], 0
    for c in body:
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def section_types(text):
    """Names of the types in text with double members a0, a1, a2, b1 and b2."""
    text = BLOCK_COMMENT.sub("", LINE_COMMENT.sub("", text))
    found = []
    for m in TYPE_HEAD.finditer(text):
        members = set()
        for decl in DOUBLE_DECL.finditer(own_members(body_at(text, m.end() - 1))):
            for item in decl.group(1).split(","):
                name = re.match(r"\s*(\w+)\s*(?:=.*)?$", item)
                if name:
                    members.add(name.group(1))
        if FIELDS <= members:
            found.append(m.group(1))
    return found


def problems(root):
    out = []
    for rel, path in sources(root, ("cli",)):
        for n, line in enumerate(read(path).splitlines(), 1):
            if "CAnalysisState" in line:
                out.append(f"{rel}:{n}: names CAnalysisState")
            if re.search(r'#\s*include\s+"AnalysisState\.h"', line):
                out.append(f"{rel}:{n}: includes AnalysisState.h")
    types = [(rel, name) for rel, path in sources(root, FOLDERS) for name in section_types(read(path))]
    for rel, name in types:
        if (rel, name) != HOME:
            out.append(f"{rel}: {name} is a second section type (use Biquad, {HOME[0]})")
    if HOME not in types:
        out.append(f"{HOME[0]}: no {HOME[1]} with the five coefficients")
    return out


def check_tree(root):
    found = problems(root)
    for p in found:
        print(p, file=sys.stderr)
    return 1 if found else 0


BIQUAD = "struct Biquad {\n    double a0, a1, a2, b1, b2;\n    double Output() const { double a0 = 0; return a0; }\n};\n"


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def check_rule():
    clean = {
        "core/Biquad.h": BIQUAD,
        "cli/Verb.cpp": '#include "CoefficientReader.h"\nint Run() { return 0; }\n',
        "tests/KernelTest.cpp": "struct Case {\n    double a0;\n    double b1;\n};\n",
        "core/Design.cpp": "Biquad Normalised(double b0, double b1, double b2, double a0, double a1,"
        " double a2);\n",
    }
    cases = [
        ("a clean tree", {}, False),
        ("the state in a cli comment", {"cli/Verb.cpp": "// fills a CAnalysisState\n"}, True),
        ("the state's header in cli", {"cli/Verb.h": '#include "AnalysisState.h"\n'}, True),
        ("a second section struct", {"core/Kernel.h": "struct Stage {\n  double a0, a1, a2, b1, b2;\n"
                                     "  double Output() const;\n};\n"}, True),
        ("a member a line in a test", {"tests/T.cpp": "namespace {\nstruct S {\n double a0;\n double a1;"
                                       "\n double a2;\n double b1;\n double b2 = 0.0;\n};\n}\n"}, True),
        ("with defaults in a benchmark", {"bench/B.h": "class C { public:\n double a0 = 1.0, a1 = 0.0,"
                                          " a2 = 0.0, b1 = 0.0, b2 = 0.0;\n};\n"}, True),
        ("no Biquad", {"core/Biquad.h": "struct Biquad;\n"}, True),
    ]
    failures = 0
    for name, extra, refused in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {**clean, **extra}.items():
                write(root, rel, text)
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
