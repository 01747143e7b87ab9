"""kestrin-cli's exit statuses and messages for usage errors and unreadable files.
Usage: check_cli_usage.py KESTRIN_CLI SOURCE_DIR"""

import os
import subprocess
import sys
import tempfile


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, check=False)


def main():
    cli, source = sys.argv[1], sys.argv[2]
    failures = []

    def expect(cond, what, proc):
        if not cond:
            failures.append(f"{what}: status {proc.returncode}, out {proc.stdout!r}, "
                            f"err {proc.stderr!r}")

    for args in ([], ["frobnicate"], ["response"], ["stages", "a", "b"], ["response", "-x", "y"]):
        p = run(cli, *args)
        expect(p.returncode == 2 and "usage:" in p.stderr and not p.stdout, f"usage {args}", p)

    p = run(cli, "--help")
    expect(p.returncode == 0 and p.stdout.startswith("usage:"), "--help", p)
    p = run(cli, "--version")
    expect(p.returncode == 0 and p.stdout.strip().endswith("1.0.0.1"), "--version", p)

    with tempfile.TemporaryDirectory() as tmp:
        missing = os.path.join(tmp, "no-such-file.txt")
        for verb in ("response", "stages"):
            p = run(cli, verb, missing)
            expect(p.returncode == 1 and missing in p.stderr and p.stderr.count("\n") == 1
                   and not p.stdout, f"{verb} missing file", p)
            p = run(cli, verb, tmp)
            expect(p.returncode == 1 and tmp in p.stderr and not p.stdout, f"{verb} folder", p)

    example = os.path.join(source, "examples", "coeff0.txt")
    p = run(cli, "stages", example)
    expect(p.returncode == 0 and p.stdout.splitlines()[0] == "2", "stages on the example", p)

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
