"""kestrin-cli convert on code arrays (Python lists, numpy arrays, MATLAB/Octave matrices of
sos rows), b/a polynomials and C arrays in both signs, against scipy and exact arithmetic.

- sos rows as code: every value written must be the float32 nearest the exact quotient of
  the numbers as written (fractions, rounded once).
- b/a polynomials with simple roots: the sections must be scipy.signal.tf2sos's (pairing "nearest") within
  SECTION_TOL times max(1, |value|) per coefficient, and the response of the sections (the
  doubles of --to sos) must match freqz of b and a within RESPONSE_TOL of the peak gain;
  with repeated zeros (which no double factoring pins down) the response within REPEATED_TOL.
- C arrays: a standard-sign array without CMSIS's names is refused with both choices; with
  --from c-biquad it keeps its feedback, with --from cmsis it flips it.
- The fixtures in tests/fixtures/coeff convert, and check finds their Kestrin files stable.
Usage: check_cli_code_arrays.py KESTRIN_CLI SOURCE_DIR"""

import os
import random
import subprocess
import sys
import tempfile

import numpy as np
import scipy.signal as sg

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import biquad_oracle as bo  # noqa: E402

# The roots are found numerically by both sides (numpy's LAPACK, Eigen with Newton steps):
# they agree to a few thousand ulps on these designs, so 1e-9 leaves a wide margin while a
# wrong pairing or a lost gain moves coefficients by far more.
SECTION_TOL = 1e-9
RESPONSE_TOL = 1e-9
# For repeated zeros (see check_polynomials), of the peak gain.
REPEATED_TOL = 1e-6

failures = []


def expect(cond, what, p=None):
    if not cond:
        failures.append(what + (f" (exit {p.returncode}: {p.stderr.strip()})" if p else ""))
    return cond


def convert(cli, *args, stdin=None):
    return subprocess.run([cli, "convert", *args], input=stdin, capture_output=True, text=True,
                          check=False)


def sos_rows(text):
    return [[float(t) for t in line.split()] for line in text.splitlines()
            if line and not line.startswith("#")]


def kestrin_floats(text):
    return [[float(t) for t in line.split()] for line in text.splitlines()[:-1]]


def python_ba(b, a, rng):
    style = rng.choice(["list", "numpy", "numpy-dtype"])
    lst = lambda v: "[" + ", ".join(repr(float(x)) for x in v) + "]"
    wrap = {"list": "{}", "numpy": "np.array({})", "numpy-dtype": "np.array({}, dtype=float)"}
    return ("import numpy as np\n# a design\nb = " + wrap[style].format(lst(b)) + "\na = " +
            wrap[style].format(lst(a)) + "\n")


def matlab_ba(b, a, rng):
    row = lambda v: " ".join(repr(float(x)) for x in v)
    return "% design\nb = [" + row(b) + "];\na = [" + row(a) + "];  % denominator\n"


def plain_ba(b, a, rng):
    return "b: " + " ".join(repr(float(x)) for x in b) + "\na: " + ", ".join(
        repr(float(x)) for x in a) + "\n"


def check_polynomials(cli):
    rng = random.Random(20)
    designs = [
        ("ellip 10 low", sg.ellip(10, 0.5, 60, 0.3)),
        ("ellip 6 high", sg.ellip(6, 1, 50, 0.45, "high")),
        ("cheby2 7 high (odd)", sg.cheby2(7, 40, 0.5, "high")),
        ("ellip 5 bandstop", sg.ellip(5, 0.5, 40, [0.3, 0.5], "bandstop")),
        ("numerator shorter", (np.array([0.2, 0.3]), np.array([1.0, -0.9, 0.5, -0.1]))),
        ("numerator longer", (np.array([1.0, 0.5, 0.25, 0.125]), np.array([1.0, -0.5]))),
        ("a0 not 1", (np.array([2.0, 4.0, 2.0]) * 3, np.array([3.0, -1.5, 0.75]))),
    ]
    for name, (b, a) in designs:
        want = sg.tf2sos(b, a)
        w, h_ba = sg.freqz(b, a, worN=512)
        for writer in (python_ba, matlab_ba, plain_ba):
            what = f"{name} ({writer.__name__})"
            p = convert(cli, "--to", "sos", "-", stdin=writer(b, a, rng))
            if not expect(p.returncode == 0 and "from ba:" in p.stdout, what, p):
                continue
            got = np.array(sos_rows(p.stdout))
            if not expect(got.shape == want.shape, f"{what}: {got.shape} vs scipy {want.shape}"):
                continue
            worst = np.max(np.abs(got - want) / np.maximum(1.0, np.abs(want)))
            expect(worst <= SECTION_TOL, f"{what}: sections differ from tf2sos by {worst:.3g}")
            _, h = sg.sosfreqz(got, worN=w)
            err = np.max(np.abs(h - h_ba)) / np.max(np.abs(h_ba))
            expect(err <= RESPONSE_TOL, f"{what}: response differs by {err:.3g} of the peak")

    # Repeated zeros (all-pole designs: b = k (1 + z^-1)^N): the zeros of the rounded b lie
    # scattered around -1 by about eps^(1/N), numpy's and Eigen's scatter differ, and no
    # factoring in double can be compared root by root. The response still agrees closely.
    for name, (b, a) in [("cheby1 8 low", sg.cheby1(8, 1, 0.25)),
                         ("bessel 5", sg.bessel(5, 0.2)),
                         ("butter 6 high", sg.butter(6, 0.3, "high"))]:
        p = convert(cli, "--to", "sos", "-", stdin=python_ba(b, a, rng))
        if not expect(p.returncode == 0, name, p):
            continue
        got = np.array(sos_rows(p.stdout))
        expect(got.shape == sg.tf2sos(b, a).shape, f"{name}: section count")
        w, h_ba = sg.freqz(b, a, worN=512)
        _, h = sg.sosfreqz(got, worN=w)
        err = np.max(np.abs(h - h_ba)) / np.max(np.abs(h_ba))
        expect(err <= REPEATED_TOL, f"{name}: response differs by {err:.3g} of the peak")

    # A pure delay in b: scipy drops it with a warning, Kestrin keeps it.
    b, a = np.array([0.0, 0.0, 0.5, 0.25]), np.array([1.0, -0.5, 0.06])
    p = convert(cli, "--to", "sos", "-", stdin=plain_ba(b, a, rng))
    if expect(p.returncode == 0, "delayed numerator", p):
        w, h_ba = sg.freqz(b, a, worN=256)
        _, h = sg.sosfreqz(np.array(sos_rows(p.stdout)), worN=w)
        expect(np.max(np.abs(h - h_ba)) <= RESPONSE_TOL * np.max(np.abs(h_ba)),
               "delayed numerator: response with its delay")

    # Refusals: exit 1 and a reason.
    bad = [
        ("a0 = 0", "b = [1, 2, 1]\na = [0, 1, 0.5]\n", "a[0] = 0"),
        ("no a", "b = [1, 2, 1]\n", "no denominator"),
        ("zeros only", "b = [0, 0]\na = [1, 0.5]\n", "only zeros"),
        ("a matrix", "b = [1 2; 3 4]\na = [1 0.5]\n", "matrix"),
        ("order 129", "b = [1]\na = [1" + ", 0.001" * 129 + "]\n", "order 129"),
        ("inf", "b = [1, inf]\na = [1, 0.5]\n", "not finite"),
        ("twice", "b = [1]\nb = [2]\na = [1]\n", "second time"),
    ]
    for what, text, part in bad:
        p = convert(cli, "--from", "ba", "-", stdin=text)
        expect(p.returncode == 1 and part in p.stderr and p.stdout == "", f"ba {what}", p)


def sos_literal_texts(rows, rng):
    """The rows (decimal texts) in the code forms people paste."""
    py_rows = ",\n    ".join("[" + ", ".join(r) + "]" for r in rows)
    yield "python list", "sos = [\n    " + py_rows + ",\n]\n"
    yield "numpy", "import numpy as np\nsos = np.array([" + py_rows + "], dtype=np.float64)\n"
    yield "numpy print", "[" + "\n ".join("[" + "  ".join(r) + "]" for r in rows) + "]\n"
    yield "matlab", ("sos = [" + "; ...\n       ".join(" ".join(r) for r in rows) +
                     "];  % b0 b1 b2 a0 a1 a2\n")
    yield "octave rows on lines", ("# octave\nsos = [\n" + "\n".join(
        "  " + ", ".join(r) for r in rows) + "\n];\n")


def check_literals(cli):
    rng = random.Random(7)
    for name, sos in bo.designs():
        rows = bo.rows_as_text(sos, rng, scale_a0=True)
        want = bo.float32_stages(bo.exact_stages(rows))
        for form, text in sos_literal_texts(rows, rng):
            what = f"{name} as {form}"
            p = convert(cli, "-", stdin=text)
            if not expect(p.returncode == 0 and "from sos-literal:" in p.stdout, what, p):
                continue
            got = kestrin_floats(p.stdout)
            expect([[bo.f32_bits(x) for x in g] for g in got] ==
                   [[bo.f32_bits(x) for x in w] for w in want], f"{what}: floats")
    bad = [
        ("five numbers", "sos = [[1, 0, 0, 1, 0]]\n", "holds 5 numbers"),
        ("a0 = 0", "sos = [[1, 0, 0, 1, 0, 0], [1, 0, 0, 0, 0.5, 0]]\n", "a0 = 0"),
        ("expression", "sos = [1 - 0.5 0 1 0 0]\n", "sign standing alone"),
        ("two arrays", "s1 = [[1, 0, 0, 1, 0, 0]]\ns2 = [[1, 0, 0, 1, 0, 0]]\n", "second array"),
        ("unclosed", "sos = np.array([[1, 0, 0, 1, 0, 0]\n", "never closed"),
        ("65 rows", "sos = [" + ";".join(["1 0 0 1 0 0"] * 65) + "]\n", "65 sections"),
    ]
    for what, text, part in bad:
        p = convert(cli, "--from", "sos-literal", "-", stdin=text)
        expect(p.returncode == 1 and part in p.stderr and p.stdout == "", f"literal {what}", p)
    # A numpy call marks the text even where it is broken: its own error, not a shrug.
    p = convert(cli, "-", stdin="sos = np.array([[1, 0, 0, 1, 0, 0]\n")
    expect(p.returncode == 1 and "sos-literal: " in p.stderr and "never closed" in p.stderr,
           "a broken numpy array reported as one", p)


def check_c_arrays(cli):
    # A 0 dB low-pass in the standard sign: taken as CMSIS it would not be one.
    b, a = sg.butter(2, 0.1)
    vals = [b[0], b[1], b[2], a[1], a[2]]
    arr = "float lp[5] = {" + ", ".join(repr(float(v)) for v in vals) + "};\n"
    p = convert(cli, "-", stdin=arr)
    expect(p.returncode == 1 and "--from cmsis" in p.stderr and "--from c-biquad" in p.stderr,
           "standard-sign array refused with both choices", p)
    p = convert(cli, "-", stdin=", ".join(repr(float(v)) for v in vals) + "\n")
    expect(p.returncode == 1 and "--from c-biquad" in p.stderr, "bare comma row refused", p)
    p = convert(cli, "--from", "c-biquad", "--to", "sos", "-", stdin=arr)
    if expect(p.returncode == 0, "c-biquad", p):
        (row,) = sos_rows(p.stdout)
        _, h = sg.sosfreqz([row], worN=[0.0])
        expect(abs(abs(h[0]) - 1.0) < 1e-6, f"c-biquad: DC gain {abs(h[0])}")
        expect(row[4] == float(np.float64(a[1])) and row[5] == float(a[2]), "c-biquad: signs")
    p = convert(cli, "--from", "cmsis", "--to", "sos", "-", stdin=arr)
    expect(p.returncode == 0 and "warning" in p.stderr, "the same as cmsis warns of its poles", p)
    cmsis = "/* arm_biquad_cascade_df1_f32 */\nfloat c[5] = {" + ", ".join(
        repr(float(v)) for v in [b[0], b[1], b[2], -a[1], -a[2]]) + "};\n"
    p = convert(cli, "--to", "sos", "-", stdin=cmsis)
    expect(p.returncode == 0 and "from cmsis:" in p.stdout, "cmsis recognised by its name", p)
    # Standard-sign output reads back with --from, not without.
    p = convert(cli, "--from", "c-biquad", "--to", "c-biquad", "-", stdin=arr)
    q = convert(cli, "-", stdin=p.stdout)
    expect(p.returncode == 0 and q.returncode == 1 and "--from c-biquad" in q.stderr,
           "c-biquad output is not guessed", q)

    # Messages that name no format without a sign of it, and show what is there.
    for what, text in [("python", '"""A tool."""\nimport os\nx = {"a": 1}  # not a filter\n'),
                       ("yaml", "name: lowpass\nsettings: {order: 4}\nvalues: [1, 2]\n")]:
        p = convert(cli, "-", stdin=text)
        expect(p.returncode == 1 and "not coefficients in any" in p.stderr and
               "cmsis:" not in p.stderr and "c-biquad" in p.stderr, f"{what} not blamed", p)
    p = convert(cli, "--from", "sos", "-", stdin="1 0 0 1 0 0\n1 0\t\u00ad 1 0 0\n")
    expect(p.returncode == 1 and "\\u{00AD}" in p.stderr and "?" not in p.stderr,
           "an invisible character shown by its code", p)
    p = convert(cli, "-", stdin="\ufeffb = [1, 2, 1]\na = [1, -0.5, 0.125]\n")
    expect(p.returncode == 0 and "from ba:" in p.stdout, "byte-order mark passed over", p)


def check_fixtures(cli, source):
    fix = os.path.join(source, "tests", "fixtures", "coeff")
    with tempfile.TemporaryDirectory() as tmp:
        for fname, fmt, from_ in [("numpy-sos-snippet.py", "sos-literal", None),
                                  ("matlab-sos-script.m", "sos-literal", None),
                                  ("elliptic-lowpass-10-ba.py", "ba", None),
                                  ("teensy-biquad.h", "c-biquad", "c-biquad")]:
            path = os.path.join(fix, fname)
            out = os.path.join(tmp, fname + ".txt")
            args = (["--from", from_] if from_ else []) + [path, out]
            p = convert(cli, *args)
            if not expect(p.returncode == 0 and not p.stderr, f"fixture {fname}", p):
                continue
            with open(out, encoding="utf-8") as f:
                expect(f"from {fmt}: " in f.read().splitlines()[-1], f"fixture {fname}: format")
            c = subprocess.run([cli, "check", out], capture_output=True, text=True, check=False)
            expect(c.returncode == 0, f"fixture {fname}: check", c)
        # The elliptic filter's sections against scipy's own factoring of the same b and a.
        ns = {}
        with open(os.path.join(fix, "elliptic-lowpass-10-ba.py"), encoding="utf-8") as f:
            exec(f.read(), ns)  # the fixture is plain numpy code
        p = convert(cli, "--to", "sos", os.path.join(fix, "elliptic-lowpass-10-ba.py"))
        got, want = np.array(sos_rows(p.stdout)), sg.tf2sos(ns["b"], ns["a"])
        expect(got.shape == want.shape and np.max(np.abs(got - want)) <= SECTION_TOL,
               "elliptic fixture against tf2sos")
        p = convert(cli, os.path.join(fix, "teensy-biquad.h"))
        expect(p.returncode == 1 and "--from c-biquad" in p.stderr, "teensy fixture refused", p)


def main():
    cli, source = sys.argv[1], sys.argv[2]
    check_polynomials(cli)
    check_literals(cli)
    check_c_arrays(cli)
    check_fixtures(cli, source)
    for f in failures:
        print("FAILED:", f)
    print("all code-array checks passed" if not failures else f"{len(failures)} checks failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
