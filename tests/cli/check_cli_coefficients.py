"""kestrin-cli response and stages against the independent oracle, bit for bit, on every
coefficient file of a folder. Usage: check_cli_coefficients.py KESTRIN_CLI FOLDER"""

import math
import os
import struct
import subprocess
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import coeff_oracle  # noqa: E402


def same(printed, want):
    """True when the printed number reads back to exactly the expected double."""
    if math.isnan(want):
        return printed == "nan"
    got = float(printed)
    return struct.pack("<d", got) == struct.pack("<d", want)


def run(cli, verb, path):
    return subprocess.run([cli, verb, path], capture_output=True, text=True, check=False)


def warning_problems(verb, path, warning, err):
    """What is wrong with standard error of a reading that succeeded: nothing at all when no
    warning is due, otherwise exactly one warning line naming the file and the line."""
    if warning is None:
        return [f"{verb}: unexpected output on standard error: {err!r}"] if err else []
    kind, line = warning
    head = f"kestrin-cli: {path}: warning: "
    where = f"the last one is on line {line};" if kind == "count" else f"line {line}: "
    if err.count("\n") != 1 or not err.startswith(head) or where not in err:
        return [f"{verb}: expected one warning line ({kind}, line {line}), got {err!r}"]
    return []


def sos_doubles(text):
    """The rows b0 b1 b2 a0 a1 a2 of convert's sos output, as doubles."""
    rows = []
    for line in text.splitlines():
        body = line.split("#")[0].strip()
        if body:
            rows.append([float(v) for v in body.replace(",", " ").split()])
    return rows


def response_problems(proc, count, stages):
    errors = []
    gains, phases = coeff_oracle.response(count, stages)
    lines = proc.stdout.splitlines()
    if len(lines) != 360:
        return [f"response: {len(lines)} lines"]
    for j, line in enumerate(lines):
        fields = line.split(" ")
        if len(fields) != 3 or fields[0] != str(j):
            return [f"response: bad line {j}: {line!r}"]
        if not same(fields[1], gains[j]) or not same(fields[2], phases[j]):
            return [f"response: point {j}: {fields[1]} {fields[2]} != {gains[j]!r} "
                    f"{phases[j]!r}"]
    return errors


def other_format_problems(cli, path, data, proc):
    """response of a file the window's loader does not read cleanly, when it is another
    format's: sos rows against the oracle's own reading of them; any other file as convert
    recognises it (its sections, its refusal for want of --fs, its refusal of ambiguous
    content). None when the file is left to the window's loader's reading."""
    n, count, stages = coeff_oracle.read_coefficients(data)
    if n > 0 and coeff_oracle.reading_warning(data) is None:
        return None
    rows = coeff_oracle.sos_rows(data)
    if rows is not None:
        if proc.returncode != 0 or proc.stderr:
            return [f"response of sos rows: {proc.returncode} {proc.stderr!r}"]
        return response_problems(proc, len(rows), rows)
    conv = run_args(cli, ["convert", "--to", "sos", path])
    if conv.returncode == 0:
        if proc.returncode != 0:
            return [f"response of a file convert reads: {proc.returncode} {proc.stderr!r}"]
        sections = [[coeff_oracle.to_float32(Fraction(v) / Fraction(r[3])) for v in
                     (r[0], r[1], r[2], r[4], r[5])] for r in sos_doubles(conv.stdout)]
        return response_problems(proc, len(sections), sections)
    if conv.returncode == 2:
        return [] if proc.returncode == 2 and "--fs" in proc.stderr and not proc.stdout else \
            [f"response of a file given by frequencies, without --fs: {proc.returncode} "
             f"{proc.stderr!r}"]
    if "say which with --from" in conv.stderr:
        return [] if proc.returncode == 1 and proc.stderr == conv.stderr and not proc.stdout \
            else [f"response of ambiguous content: {proc.returncode} {proc.stderr!r}, "
                  f"convert said {conv.stderr!r}"]
    return None


def run_args(cli, args):
    return subprocess.run([cli] + args, capture_output=True, text=True, check=False)


def check_file(cli, path):
    errors = []
    with open(path, "rb") as f:
        data = f.read()
    n, count, stages = coeff_oracle.read_coefficients(data)
    warning = coeff_oracle.reading_warning(data)

    for verb in ("stages", "response"):
        proc = run(cli, verb, path)
        if verb == "response":
            other = other_format_problems(cli, path, data, proc)
            if other is not None:
                errors += other
                continue
        if n == 0:
            if proc.returncode != 1 or proc.stdout or path not in proc.stderr:
                errors.append(f"{verb}: expected a one-line error naming the file and status 1, "
                              f"got {proc.returncode} {proc.stderr!r}")
            elif proc.stderr.count("\n") != 1:
                errors.append(f"{verb}: error is not one line: {proc.stderr!r}")
            elif warning is not None and f": line {warning[1]}: " not in proc.stderr:
                errors.append(f"{verb}: the error does not name line {warning[1]}, where the "
                              f"reading stopped: {proc.stderr!r}")
            continue
        if proc.returncode != 0:
            errors.append(f"{verb}: exit status {proc.returncode}: {proc.stderr}")
            continue
        errors += warning_problems(verb, path, warning, proc.stderr)
        lines = proc.stdout.splitlines()
        if verb == "stages":
            if lines[0] != str(count):
                errors.append(f"stages: count {lines[0]} != {count}")
            if len(lines) != 9:
                errors.append(f"stages: {len(lines)} lines")
                continue
            for i in range(8):
                fields = lines[1 + i].split(" ")
                for k, want in enumerate(stages[i]):
                    if not same(fields[k], want):
                        errors.append(f"stages: stage {i} field {k}: {fields[k]} != {want!r}")
        else:
            gains, phases = coeff_oracle.response(count, stages)
            if len(lines) != 360:
                errors.append(f"response: {len(lines)} lines")
                continue
            for j, line in enumerate(lines):
                fields = line.split(" ")
                if len(fields) != 3 or fields[0] != str(j):
                    errors.append(f"response: bad line {j}: {line!r}")
                    break
                if not same(fields[1], gains[j]) or not same(fields[2], phases[j]):
                    errors.append(f"response: point {j}: {fields[1]} {fields[2]} != "
                                  f"{gains[j]!r} {phases[j]!r}")
                    break
    return errors


def main():
    cli, folder = sys.argv[1], sys.argv[2]
    names = sorted(os.listdir(folder))
    failed = 0
    for name in names:
        path = os.path.join(folder, name)
        errors = check_file(cli, path)
        status = "ok" if not errors else "FAILED"
        print(f"{status}: {name}")
        for e in errors[:10]:
            print("   ", e)
        failed += bool(errors)
    print(f"{len(names) - failed} of {len(names)} files agree")
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main())
