"""kestrin-cli freqz, impulse and spectrum against scipy, on designs made here: Butterworth
low- and band-pass, an elliptic band-pass, an EQ of peaking (iirpeak) and shelving sections,
from one to eight sections, rounded to float32 as Kestrin's files hold them.
- freqz: gain within 1e-6 dB and wrapped phase within 1e-6 rad of sosfreqz's where the
  gain is above -120 dB; the unwrapped phase is numpy.unwrap of the wrapped one; the group
  delay is the sum of scipy.signal.group_delay over the sections to 1e-5 relative within
  60 dB of the peak; per-section columns; text, CSV and JSON hold the same numbers;
- impulse and step: sosfilt from a zero state to 1e-10 of the largest value, and what
  follows the printed length stays within -120 dB; --length; an unstable cascade;
- spectrum: scipy.signal.welch of the wave and of what `kestrin-cli filter` wrote from it,
  to 1e-9 relative, and the designed gain against sosfreqz;
- the errors: exit 2 for a command line that cannot be carried out, 1 for a file.
Usage: check_cli_analysis.py KESTRIN_CLI"""

import json
import os
import subprocess
import sys
import tempfile
import warnings
import wave

import numpy as np
from scipy import signal

FAILURES = []


def expect(ok, what):
    if not ok:
        FAILURES.append(what)
    return ok


def run(cli, *args, stdin=None):
    return subprocess.run([cli, *args], input=stdin, capture_output=True, check=False)


def f32(sos):
    """The sections as Kestrin holds them: each value the nearest float32, the denominator
    normalised (scipy's sos rows already have a0 = 1)."""
    sos = np.asarray(sos, dtype=np.float64)
    sos = sos / sos[:, 3:4]
    return sos.astype(np.float32).astype(np.float64)


def write_coeff(path, sos):
    with open(path, "w") as f:
        for b0, b1, b2, _, a1, a2 in sos:
            f.write(" ".join("%.9g" % v for v in (b0, b1, b2, a1, a2)) + "\n")


def rbj_shelf(kind, fs, f0, gain_db, slope=1.0):
    a = 10 ** (gain_db / 40)
    w0 = 2 * np.pi * f0 / fs
    alpha = np.sin(w0) / 2 * np.sqrt((a + 1 / a) * (1 / slope - 1) + 2)
    c = np.cos(w0)
    s = 2 * np.sqrt(a) * alpha
    if kind == "low":
        b = [a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c),
             a * ((a + 1) - (a - 1) * c - s)]
        den = [(a + 1) + (a - 1) * c + s, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - s]
    else:
        b = [a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
             a * ((a + 1) + (a - 1) * c - s)]
        den = [(a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s]
    return np.array([b + den])


def designs():
    fs = 44100.0
    eq = [rbj_shelf("low", fs, 100.0, 6.0), rbj_shelf("high", fs, 8000.0, -4.0)]
    for f0, q in ((1000.0, 2.0), (3000.0, 8.0)):
        b, a = signal.iirpeak(f0, q, fs=fs)
        eq.append(signal.tf2sos(b, a))
    return [
        ("butterworth 6 low-pass", fs, signal.butter(6, 1000.0, fs=fs, output="sos")),
        ("butterworth 2 high-pass 30 Hz", fs, signal.butter(2, 30.0, "highpass", fs=fs,
                                                             output="sos")),
        ("elliptic band-pass", 48000.0, signal.ellip(4, 0.5, 60.0, [500.0, 2000.0], "bandpass",
                                                     fs=48000.0, output="sos")),
        ("EQ of shelves and peaks", fs, np.vstack(eq)),
        ("butterworth 8 band-pass, 8 sections", 96000.0,
         signal.butter(8, [200.0, 20000.0], "bandpass", fs=96000.0, output="sos")),
        ("odd sampling frequency", 7.5, signal.cheby1(3, 1.0, 1.0, fs=7.5, output="sos")),
    ]


def load_table(text):
    rows = [line for line in text.splitlines() if not line.startswith("#")]
    return np.array([[float(v) for v in line.split()] for line in rows])


def wrapped_distance(a, b):
    return np.abs(np.angle(np.exp(1j * (a - b))))


def polynomial_delay(p, z1, z2):
    value = p[0] + p[1] * z1 + p[2] * z2
    slope = p[1] * z1 + 2 * p[2] * z2
    return np.real(slope * np.conj(value)) / np.abs(value) ** 2


def reference_group_delay(sos, hz, fs):
    """The sum of scipy.signal.group_delay over the sections. Near a double zero at z = 1
    scipy's polynomial of degree four loses digits (its denominator is |B|^2 |A|^2); there
    the same closed form in long double, independent of the program's double arithmetic,
    stands in, where the two differ by more than 1e-7."""
    pi = np.arccos(np.longdouble(-1))
    w = 2 * pi * hz.astype(np.longdouble) / np.longdouble(fs)
    z1 = np.exp(-1j * w.astype(np.clongdouble))
    z2 = z1 * z1
    total = np.zeros_like(hz)
    for s in sos:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            _, d = signal.group_delay((s[:3], s[3:]), w=hz, fs=fs)
            ld = (polynomial_delay(s[:3].astype(np.longdouble), z1, z2) -
                  polynomial_delay(s[3:].astype(np.longdouble), z1, z2)).astype(np.float64)
        bad = ~(np.abs(d - ld) <= 1e-7 * np.maximum(np.abs(ld), 1e-3))
        total += np.where(bad, ld, d)
    return total


def check_freqz(cli, tmp):
    for name, fs, sos in designs():
        sos = f32(sos)
        path = os.path.join(tmp, "c.txt")
        write_coeff(path, sos)
        for scale in ([], ["--log"]):
            what = f"freqz {name} {scale}"
            p = run(cli, "freqz", path, "--fs", repr(fs), *scale, "--sections")
            if not expect(p.returncode == 0, f"{what}: exit {p.returncode} {p.stderr}"):
                continue
            t = load_table(p.stdout.decode())
            n = len(sos)
            expect(t.shape == (2048, 6 + 5 * n), f"{what}: shape {t.shape}")
            hz, gain, phase, unwrapped, delay, seconds = (t[:, i] for i in range(6))
            expect(hz[-1] == fs / 2, f"{what}: last point {hz[-1]}")
            _, h = signal.sosfreqz(sos, worN=hz, fs=fs)
            with np.errstate(divide="ignore"):
                ref = 20 * np.log10(np.abs(h))
            live = ref > -120
            expect(np.all(np.isfinite(gain[live])), f"{what}: gain not finite above -120 dB")
            expect(np.max(np.abs(gain[live] - ref[live])) <= 1e-6,
                   f"{what}: gain off by {np.max(np.abs(gain[live] - ref[live]))} dB")
            dist = wrapped_distance(phase[live], np.angle(h[live]))
            expect(np.max(dist) <= 1e-6, f"{what}: phase off by {np.max(dist)} rad")
            expect(np.all((phase[live] > -np.pi) & (phase[live] <= np.pi)),
                   f"{what}: phase outside (-pi, pi]")
            if np.all(np.isfinite(phase)):
                expect(np.max(np.abs(unwrapped - np.unwrap(phase))) <= 1e-12,
                       f"{what}: unwrapped is not numpy.unwrap of the phase")
            gd = reference_group_delay(sos, hz, fs)
            near = ref >= np.max(ref) - 60
            rel = np.abs(delay[near] - gd[near]) / np.maximum(np.abs(gd[near]), 1e-3)
            expect(np.max(rel) <= 1e-5, f"{what}: group delay off by {np.max(rel)} relative")
            expect(np.allclose(seconds, delay / fs, rtol=1e-15, atol=0, equal_nan=True),
                   f"{what}: delay in seconds")
            for i, s in enumerate(sos):
                _, hs = signal.sosfreqz(s[None, :], worN=hz, fs=fs)
                with np.errstate(divide="ignore"):
                    rs = 20 * np.log10(np.abs(hs))
                ok = rs > -120
                expect(np.max(np.abs(t[ok, 6 + 5 * i] - rs[ok])) <= 1e-6,
                       f"{what}: section {i + 1} gain")
            if scale:
                expect(abs(hz[0] - fs / 2 / 1e4) <= 1e-12 * fs, f"{what}: low bound {hz[0]}")
                ratios = hz[1:] / hz[:-1]
                expect(np.ptp(ratios) <= 1e-9, f"{what}: not log-spaced")
        # The three output forms hold the same numbers.
        p = run(cli, "freqz", path, "--fs", repr(fs), "--points", "33")
        c = run(cli, "freqz", path, "--fs", repr(fs), "--points", "33", "--csv")
        j = run(cli, "freqz", "-", "--fs", repr(fs), "--points", "33", "--json",
                stdin=open(path, "rb").read())
        text = load_table(p.stdout.decode())
        lines = c.stdout.decode().splitlines()
        expect(lines[0] == "hz,gain_db,phase_rad,phase_unwrapped_rad,group_delay_samples,"
               "group_delay_s", f"{name}: CSV header {lines[0]!r}")
        csv = np.array([[float(v) for v in line.split(",")] for line in lines[1:]])
        expect(np.array_equal(text, csv, equal_nan=True), f"{name}: CSV differs from text")
        report = json.loads(j.stdout)
        cols = ["hz", "gain_db", "phase_rad", "phase_unwrapped_rad", "group_delay_samples",
                "group_delay_s"]
        js = np.array([[np.nan if v is None else v for v in report[k]] for k in cols]).T
        expect(np.array_equal(np.where(np.isfinite(text), text, np.nan), js, equal_nan=True),
               f"{name}: JSON differs from text")
        expect(report["fs"] == fs and report["points"] == 33, f"{name}: JSON header")


def check_impulse(cli, tmp):
    for name, _, sos in designs():
        sos = f32(sos)
        path = os.path.join(tmp, "c.txt")
        write_coeff(path, sos)
        for step in ([], ["--step"]):
            what = f"impulse {name} {step}"
            p = run(cli, "impulse", path, *step)
            if not expect(p.returncode == 0, f"{what}: exit {p.returncode} {p.stderr}"):
                continue
            t = load_table(p.stdout.decode())
            n = len(t)
            expect(np.array_equal(t[:, 0], np.arange(n)), f"{what}: n column")
            longer = 2 * n + 20000
            x = np.ones(longer) if step else np.r_[1.0, np.zeros(longer - 1)]
            ref = signal.sosfilt(sos, x)
            peak = np.max(np.abs(ref))
            expect(np.max(np.abs(t[:, 1] - ref[:n])) <= 1e-10 * peak,
                   f"{what}: off sosfilt by {np.max(np.abs(t[:, 1] - ref[:n])) / peak}")
            final = np.prod(np.sum(sos[:, :3], 1) / np.sum(sos[:, 3:], 1)) if step else 0.0
            tail = np.max(np.abs(ref[n:] - final))
            expect(tail <= 1.0001e-6 * peak, f"{what}: the tail after {n} reaches {tail / peak}")
            expect(p.stderr == b"", f"{what}: says {p.stderr}")
        p = run(cli, "impulse", path, "--length", "100", "--csv")
        lines = p.stdout.decode().splitlines()
        expect(lines[0] == "n,value" and len(lines) == 101, f"{name}: --length 100 --csv")
    path = os.path.join(tmp, "unstable.txt")
    write_coeff(path, np.array([[1.0, 0.0, 0.0, 1.0, -1.5, 0.0]]))
    p = run(cli, "impulse", path)
    err = p.stderr.decode()
    expect(p.returncode == 0 and "unstable" in err and "no longer a finite number" in err,
           f"unstable impulse: {p.returncode} {err!r}")
    values = load_table(p.stdout.decode())[:, 1]
    expect(np.all(np.isfinite(values)) and len(values) > 1000, "unstable: finite values")
    p = run(cli, "impulse", path, "--json")
    report = json.loads(p.stdout)
    expect(report["end"] == "overflow" and report["stability"] == "unstable",
           f"unstable JSON: {report['end']} {report['stability']}")


def write_wave(path, data, fs):
    with wave.open(path, "wb") as w:
        w.setnchannels(data.shape[1])
        w.setsampwidth(2)
        w.setframerate(fs)
        w.writeframes(data.astype("<i2").tobytes())


def read_wave(path):
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
        return np.frombuffer(raw, dtype="<i2").reshape(-1, w.getnchannels()).astype(float)


def check_spectrum(cli, tmp):
    rng = np.random.default_rng(21)
    fs = 44100
    n = 30000
    t = np.arange(n) / fs
    left = 4000 * rng.standard_normal(n) + 6000 * np.sin(2 * np.pi * 1000 * t)
    right = 3000 * np.sin(2 * np.pi * 200 * t) + 500 * rng.standard_normal(n)
    data = np.clip(np.trunc(np.c_[left, right]), -32768, 32767)
    wav = os.path.join(tmp, "in.wav")
    write_wave(wav, data, fs)
    sos = f32(signal.butter(4, 2000.0, fs=fs, output="sos"))
    coeff = os.path.join(tmp, "lp.txt")
    write_coeff(coeff, sos)
    out = os.path.join(tmp, "out.wav")
    p = run(cli, "filter", coeff, wav, out)
    if not expect(p.returncode == 0, f"filter: {p.stderr}"):
        return
    written = read_wave(out)
    for channel, nperseg in ((1, None), (2, 512), (1, 1000)):
        what = f"spectrum channel {channel} nperseg {nperseg}"
        args = ["spectrum", wav, "--coeff", coeff, "--channel", str(channel)]
        if nperseg:
            args += ["--nperseg", str(nperseg)]
        p = run(cli, *args)
        if not expect(p.returncode == 0, f"{what}: {p.stderr}"):
            continue
        tab = load_table(p.stdout.decode())
        kw = {"nperseg": nperseg} if nperseg else {}
        f_in, p_in = signal.welch(data[:, channel - 1], fs=fs, **kw)
        f_out, p_out = signal.welch(written[:, channel - 1], fs=fs, **kw)
        expect(tab.shape == (len(f_in), 5), f"{what}: shape {tab.shape}")
        expect(np.allclose(tab[:, 0], f_in, rtol=1e-12, atol=0), f"{what}: frequencies")
        for col, ref in ((1, p_in), (2, p_out)):
            err = np.abs(tab[:, col] - ref) / np.max(ref)
            rel = np.abs(tab[:, col] - ref) / np.maximum(ref, 1e-300)
            expect(np.all((err <= 1e-12) | (rel <= 1e-9)),
                   f"{what}: column {col} off welch by {np.max(rel)} relative")
        _, h = signal.sosfreqz(sos, worN=f_in, fs=fs)
        with np.errstate(divide="ignore"):
            designed = 20 * np.log10(np.abs(h))
        ok = designed > -120
        expect(np.max(np.abs(tab[ok, 4] - designed[ok])) <= 1e-6, f"{what}: designed gain")
        # In the pass band the measured gain is the designed one, to Welch's variance.
        pass_band = (f_in > 50) & (f_in < 1000)
        expect(np.max(np.abs(tab[pass_band, 3] - designed[pass_band])) <= 1.0,
               f"{what}: measured gain in the pass band")
    # Without coefficients, from standard input, as JSON.
    p = run(cli, "spectrum", "-", "--json", "--fs", "1000", stdin=open(wav, "rb").read())
    report = json.loads(p.stdout)
    f_in, p_in = signal.welch(data[:, 0], fs=1000.0)
    expect(list(report) == ["fs", "channel", "nperseg", "segments", "hz", "input_psd"],
           f"spectrum JSON keys {list(report)}")
    expect(np.allclose(report["input_psd"], p_in, rtol=1e-9, atol=0), "spectrum JSON values")
    # A wave shorter than a segment: scipy shortens the segment too.
    short = os.path.join(tmp, "short.wav")
    write_wave(short, data[:100], fs)
    p = run(cli, "spectrum", short, "--csv")
    lines = p.stdout.decode().splitlines()
    expect(lines[0] == "hz,input_psd", f"short CSV header {lines[0]!r}")
    vals = np.array([[float(v) for v in line.split(",")] for line in lines[1:]])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        _, p_short = signal.welch(data[:100, 0], fs=fs)
    expect(np.allclose(vals[:, 1], p_short, rtol=1e-9, atol=1e-12 * np.max(p_short)),
           "short wave spectrum")


def check_errors(cli, tmp):
    coeff = os.path.join(tmp, "c.txt")
    write_coeff(coeff, f32(signal.butter(2, 0.2, output="sos")))
    missing = os.path.join(tmp, "missing.txt")
    cases = [
        (["freqz", coeff], 2, "--fs"),
        (["freqz", coeff, "--fs", "0"], 2, "--fs"),
        (["freqz", coeff, "--fs", "48000", "--points", "1"], 2, "--points"),
        (["freqz", coeff, "--fs", "48000", "--csv", "--json"], 2, "format"),
        (["freqz", coeff, "--fs", "48000", "--from", "nope"], 2, "unknown format"),
        (["freqz", missing, "--fs", "48000"], 1, f"kestrin-cli: {missing}: "),
        (["impulse", coeff, "--length", "0"], 2, "--length"),
        (["impulse", missing], 1, f"kestrin-cli: {missing}: "),
        (["spectrum", missing], 1, f"kestrin-cli: {missing}: "),
        (["spectrum", coeff, "--nperseg", "x"], 2, "--nperseg"),
        (["spectrum", coeff], 1, f"kestrin-cli: {coeff}: "),
    ]
    for args, code, words in cases:
        p = run(cli, *args)
        err = p.stderr.decode()
        expect(p.returncode == code and words in err and p.stdout == b"",
               f"{args}: exit {p.returncode}, {err!r}")
    # --from reads another tool's format.
    sos_text = os.path.join(tmp, "c.sos")
    with open(sos_text, "w") as f:
        f.write("0.25 0.5 0.25 1 -0.5 0.25\n")
    a = run(cli, "freqz", sos_text, "--from", "sos", "--fs", "8000", "--points", "9")
    b_path = os.path.join(tmp, "same.txt")
    with open(b_path, "w") as f:
        f.write("0.25 0.5 0.25 -0.5 0.25\n")
    b = run(cli, "freqz", b_path, "--fs", "8000", "--points", "9")
    expect(a.returncode == 0 and a.stdout == b.stdout, "--from sos gives the same cascade")


def main():
    cli = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        check_freqz(cli, tmp)
        check_impulse(cli, tmp)
        check_spectrum(cli, tmp)
        check_errors(cli, tmp)
    for f in FAILURES:
        print("FAIL:", f)
    print(f"{len(FAILURES)} failure(s)")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
