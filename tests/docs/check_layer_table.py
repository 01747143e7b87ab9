"""docs/architecture.md's layer table says what each production layer uses, and the build agrees.

Usage:
  check_layer_table.py tree SOURCE_DIR LAYER_LINKS
      LAYER_LINKS is the build's layer_links.tsv (one line a program or library of core/,
      render/, res/, platform/, app/ and cli/: target, folder, linked targets, sources).
      Every folder, Qt, the standard ids or the version header that a target links or that
      its sources include (following the project's own headers of its folder) must be in
      its row of the table; and every entry of a row must be used by the folder.
  check_layer_table.py rule
      the check itself, on a small tree: a use the table omits and an entry nothing uses
      are both reported, and a table true to the build passes.
"""

import os
import re
import sys
import tempfile

DOCUMENT = os.path.join("docs", "architecture.md")
LAYERS = ("core", "audio", "render", "res", "platform", "app", "cli")
# Targets and headers that the table names by what they are rather than by their folder.
NAMED_TARGETS = {"kestrin_standard_ids": "the standard ids", "kestrin_version": "the version header"}
NAMED_HEADERS = {"StandardIds.h": "the standard ids", "KestrinVersion.h": "the version header"}
WORDS = ("Qt 6", "the standard ids", "the version header")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
TICKED = re.compile(r"`([^`]+)`")
ALONE = re.compile(r"^\s*`([\w-]+)` alone also (.*)$")


def entries(text):
    found = {f"{t.rstrip('/')}/" for t in TICKED.findall(text) if t.rstrip("/") in LAYERS}
    found |= {w for w in WORDS if w in text}
    return found


def read_table(root):
    """{layer: (entries for every target, {target: further entries})}"""
    with open(os.path.join(root, DOCUMENT), encoding="utf-8") as f:
        text = f.read()
    table = {}
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not line.lstrip().startswith("|"):
            continue
        layer = [t.rstrip("/") for t in TICKED.findall(cells[0])]
        if len(layer) != 1 or layer[0] not in LAYERS:
            continue
        common, extra = set(), {}
        for clause in cells[1].split(";"):
            alone = ALONE.match(clause)
            if alone:
                extra[alone.group(1)] = entries(alone.group(2))
            else:
                common |= entries(clause)
        table[layer[0]] = (common, extra)
    return table


def read_links(path):
    targets = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            name, folder, linked, sources = fields
            targets.append(
                (name, folder, [x for x in linked.split(",") if x], [x for x in sources.split(",") if x])
            )
    return targets


def header_index(root):
    index = {}
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in files:
                index.setdefault(name, set()).add(os.path.relpath(os.path.join(folder, name), root))
    return index


def uses_of(root, target, index):
    """(entity, why) for everything a target links or includes outside its own folder."""
    name, folder, linked, sources = target
    uses = []
    for lib in linked:
        if lib == "Qt":
            uses.append(("Qt 6", "links Qt"))
            continue
        lib_folder, lib_target = lib.split(":", 1)
        if lib_folder == folder:
            continue
        if lib_target in NAMED_TARGETS:
            uses.append((NAMED_TARGETS[lib_target], f"links {lib_target}"))
        elif lib_folder != folder and lib_folder in LAYERS:
            uses.append((f"{lib_folder}/", f"links {lib_target}"))
    seen, todo = set(), [s for s in sources if os.path.isfile(os.path.join(root, s))]
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for kind, included in INCLUDE.findall(text):
            base = os.path.basename(included)
            if kind == "<":
                if re.match(r"^Q[A-Za-z]", base):
                    uses.append(("Qt 6", f"{path} includes <{included}>"))
                continue
            homes = index.get(base, set())
            here = [h for h in homes if h.split(os.sep)[0] == folder]
            if here:
                todo.extend(here)
            elif base in NAMED_HEADERS:
                uses.append((NAMED_HEADERS[base], f"{path} includes {base}"))
            elif homes:
                home = sorted(homes)[0].split(os.sep)[0]
                uses.append((f"{home}/", f"{path} includes {base}"))
    return uses


def problems(root, links_path):
    table = read_table(root)
    index = header_index(root)
    found, used = [], {}
    for target in read_links(links_path):
        name, folder = target[0], target[1]
        if folder not in LAYERS:
            continue
        if folder not in table:
            found.append(f"{folder}/: no row in the layer table")
            continue
        common, extra = table[folder]
        allowed = common | extra.get(name, set())
        for entity, why in uses_of(root, target, index):
            used.setdefault(folder, set()).add(entity)
            used.setdefault((folder, name), set()).add(entity)
            if entity not in allowed:
                found.append(f"{folder}/ ({name}) uses {entity}, which its row omits: {why}")
    for folder, (common, extra) in table.items():
        for entity in sorted(common - used.get(folder, set())):
            found.append(f"{folder}/: its row names {entity}, which nothing of the folder uses")
        for name, more in extra.items():
            for entity in sorted(more - used.get((folder, name), set())):
                found.append(f"{folder}/ ({name}): its row names {entity}, which it does not use")
    return sorted(set(found))


def check_tree(root, links_path):
    found = problems(root, links_path)
    for p in found:
        print(f"{DOCUMENT}: {p}", file=sys.stderr)
    return 1 if found else 0


def write(root, path, text):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


def check_rule():
    links = (
        "kestrin_core\tcore\t\tcore/State.cpp\n"
        "kestrin_render\trender\tcore:kestrin_core\trender/Chart.cpp\n"
        "kestrin_app\tapp\tcore:kestrin_core,Qt\tapp/View.cpp\n"
        "kestrin-cli\tcli\tcore:kestrin_core,.:kestrin_version\tcli/main.cpp\n"
        "kestrin-cli-draw\tcli\tcore:kestrin_core,render:kestrin_render\tcli/Draw.cpp\n"
    )
    sources = {
        "core/State.cpp": '#include "State.h"\n#include <vector>\n',
        "core/State.h": "",
        "render/Chart.cpp": '#include "Chart.h"\n',
        "render/Chart.h": '#include "State.h"\n',
        # app reaches render through its own header: the table's app row omits it.
        "app/View.cpp": '#include "View.h"\n#include <QWidget>\n',
        "app/View.h": '#include "Chart.h"\n',
        "cli/main.cpp": '#include "KestrinVersion.h"\n#include "State.h"\n',
        "cli/Draw.cpp": '#include "Chart.h"\n',
    }
    table = (
        "| layer | what it may use | what it is |\n|---|---|---|\n"
        "| `core/` | the standard library | x |\n"
        "| `render/` | `core/` | x |\n"
        "| `app/` | `core/`, `res/`, Qt 6 | x |\n"
        "| `cli/` | `core/`, the version header; `kestrin-cli-draw` alone also `render/`, `platform/` | x |\n"
    )
    with tempfile.TemporaryDirectory() as root:
        for path, text in sources.items():
            write(root, path, text)
        write(root, DOCUMENT, table)
        write(root, "layer_links.tsv", links)
        got = problems(root, os.path.join(root, "layer_links.tsv"))
        want = sorted(
            [
                "app/ (kestrin_app) uses render/, which its row omits: app/View.h includes Chart.h",
                "app/: its row names res/, which nothing of the folder uses",
                "cli/ (kestrin-cli-draw): its row names platform/, which it does not use",
            ]
        )
        if got != want:
            print(f"the check found {got}, expected {want}", file=sys.stderr)
            return 1
        write(root, DOCUMENT, table.replace("`core/`, `res/`, Qt 6", "`core/`, `render/`, Qt 6")
              .replace(", `platform/` | x", " | x"))
        got = problems(root, os.path.join(root, "layer_links.tsv"))
        if got:
            print(f"a true table was refused: {got}", file=sys.stderr)
            return 1
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "tree":
        return check_tree(argv[2], argv[3])
    if len(argv) == 2 and argv[1] == "rule":
        return check_rule()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
