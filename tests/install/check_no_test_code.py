"""No test code in what ships: no symbol that the test support libraries define (the plain
reference cascade, the recording surface, the scratch files, ...) is defined in a production
program or library. The symbols are read with nm from the support libraries themselves, so
that the list follows them; the names given with expect= must be among them, or the check
would be looking for nothing.
Usage: check_no_test_code.py NM support=LIB... [expect=TEXT...] [installed=FOLDER] [FILE...]
  FILE       a built production program or static library
  installed  every executable file in a bin or libexec folder below the folder (the install
             checks' scratch prefixes), at least one"""

import os
import subprocess
import sys


def defined_symbols(nm, path):
    """The (mangled) symbols defined in the file, each with its nm type letter; None when
    nm fails or the file has no symbol table (stripped)."""
    p = subprocess.run([nm, "--defined-only", "-P", path], capture_output=True, text=True,
                       check=False, timeout=120)
    if p.returncode != 0:
        print(f"FAILED: {nm} {path}: {p.stderr.strip()}")
        return None
    symbols = {}
    for line in p.stdout.splitlines():
        fields = line.split()
        # "name type value [size]"; an archive's "lib.a[member.o]:" lines have one field.
        if len(fields) >= 2 and len(fields[1]) == 1:
            symbols[fields[0]] = fields[1]
    return symbols or None


def demangle(names):
    p = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                       check=False, timeout=120)
    return p.stdout.splitlines() if p.returncode == 0 else list(names)


def installed_programs(folder):
    found = []
    for where, _, names in os.walk(folder):
        parts = os.path.relpath(where, folder).split(os.sep)
        if "bin" not in parts and "libexec" not in parts:
            continue
        for name in names:
            path = os.path.join(where, name)
            if os.path.isfile(path) and not os.path.islink(path) and os.access(path, os.X_OK):
                found.append(path)
    return sorted(found)


def main():
    nm = sys.argv[1]
    support, expect, files = [], [], []
    failures = 0
    for arg in sys.argv[2:]:
        key, sep, value = arg.partition("=")
        if sep and key == "support":
            support.append(value)
        elif sep and key == "expect":
            expect.append(value)
        elif sep and key == "installed":
            programs = installed_programs(value)
            if not programs:
                print(f"FAILED: no program is installed below {value}")
                failures += 1
            files += programs
        else:
            files.append(arg)

    # The strong definitions only (text, data, read-only data, bss): inline functions and
    # template instances (weak, W/V/u) may stand in any object that uses a header.
    test_code = {}
    tables = {path: defined_symbols(nm, path) for path in support + files}
    for path, symbols in tables.items():
        if symbols is None:
            print(f"FAILED: no symbols in {path}: nothing could be checked")
            failures += 1
    for lib in support:
        for name, kind in (tables[lib] or {}).items():
            if kind in "TDRB":
                test_code[name] = lib
    readable = dict(zip(test_code, demangle(list(test_code))))
    for text in expect:
        if not any(text in r for r in readable.values()):
            print(f"FAILED: the support libraries define nothing named like {text!r}")
            failures += 1
    if not files:
        print("FAILED: no production file to check")
        failures += 1

    for path in files:
        symbols = tables[path]
        if symbols is None:
            continue
        found = sorted(readable[name] for name in symbols if name in test_code)
        for name in found:
            print(f"FAILED: {path} defines test code: {name}")
        failures += len(found)
        if not found:
            print(f"ok: {os.path.basename(path)} ({len(symbols)} symbols)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
