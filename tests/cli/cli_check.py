"""What the command-line checks share: the one shape of a failure and files made for a case.

Every failure of kestrin-cli but draw's is status 1, nothing on stdout and one line on
stderr, "kestrin-cli: FILE: reason".
"""

import os


def one_line_error_problem(proc, parts):
    """None when proc failed in that shape and its line holds every one of parts; otherwise
    what was wrong with it."""
    err = proc.stderr.decode("utf-8", "replace")
    if proc.returncode != 1 or proc.stdout or err.count("\n") != 1 or \
            not err.startswith("kestrin-cli: ") or not all(p in err for p in parts):
        return (f"expected one error line with {parts} and status 1, got "
                f"{proc.returncode} {err!r}")
    return None


def put_file(path, data, mode=None):
    """Writes data to path, then gives it mode when one is given; returns path."""
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)
    return path
