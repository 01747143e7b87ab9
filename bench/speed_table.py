#!/usr/bin/python3
"""Measures Kestrin's wave road side by side with its peers and prints one Markdown table.

Usage: speed_table.py BUILD_DIR SCRATCH_DIR

BUILD_DIR is the release build (bench/kestrin_bench, cli/kestrin-cli); SCRATCH_DIR takes the
test data made here (noise waves by SoX, a coefficient file) and the peers' outputs. Every
figure is the best of several runs in this one process, so that the ratios compare runs
made under the same conditions of a shared machine.
"""

import json
import math
import os
import subprocess
import sys
import time
import wave

import numpy as np
import scipy.signal

RATE = 44100
SECONDS = 60
CONFIGS = [(1, 1), (1, 2), (2, 1), (2, 2), (8, 1), (8, 2)]  # (stages, channels)
REPETITIONS = 5


def cascade():
    """The bench's eight stable sections (WaveBench.cpp's LoadCascade): a0 a1 a2 b1 b2."""
    rows = []
    for i in range(8):
        angle = 0.2 + 0.35 * i
        rows.append((0.05, -0.1 * math.cos(angle + 0.3), 0.05, -2.0 * 0.95 * math.cos(angle),
                     0.95 * 0.95))
    return rows


def best_time(cmd, runs):
    best = math.inf
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        best = min(best, time.perf_counter() - start)
    return best


def make_data(scratch):
    waves = {}
    for channels in (1, 2):
        path = os.path.join(scratch, f"noise-{channels}ch.wav")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-b", "16", "-c", str(channels), path,
                        "synth", str(SECONDS), "whitenoise", "vol", "0.6"], check=True)
        waves[channels] = path
    coeff = {}
    for stages in (1, 2, 8):
        path = os.path.join(scratch, f"coeff-{stages}.txt")
        with open(path, "w", encoding="ascii") as f:
            for row in cascade()[:stages]:
                f.write(" ".join(f"{v:.9g}" for v in row) + "\n")
        coeff[stages] = path
    return waves, coeff


def run_bench(build):
    out = subprocess.run(
        [os.path.join(build, "bench", "kestrin_bench"), "--benchmark_format=json",
         f"--benchmark_repetitions={REPETITIONS}", "--benchmark_min_time=0.3"],
        check=True, capture_output=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        results.setdefault(b["run_name"], []).append(b)
    return results


def bench_min(results, name, key):
    runs = results[name]
    return min(r[key] for r in runs)


def bench_max(results, name, key):
    runs = results[name]
    return max(r[key] for r in runs)


def scipy_ns_per_step(path, stages):
    with wave.open(path, "rb") as w:
        channels = w.getnchannels()
        frames = w.readframes(w.getnframes())
    x = np.frombuffer(frames, dtype="<i2").astype(np.float64).reshape(-1, channels)
    sos = np.array([[a0, a1, a2, 1.0, b1, b2] for a0, a1, a2, b1, b2 in cascade()[:stages]])
    best = math.inf
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        scipy.signal.sosfilt(sos, x, axis=0)
        best = min(best, time.perf_counter() - start)
    return best * 1e9 / (x.shape[0] * stages * channels)


def sox_effects(stages):
    effects = []
    for a0, a1, a2, b1, b2 in cascade()[:stages]:
        effects += ["biquad"] + [f"{v:.9g}" for v in (a0, a1, a2, 1.0, b1, b2)]
    return effects


def sox_seconds(scratch, path, stages, runs=3):
    out = os.path.join(scratch, "sox-out.wav")
    return best_time(["sox", path, out] + sox_effects(stages), runs)


def fmt(v, digits=2):
    if v is None:
        return "—"
    if v >= 100:
        return f"{v:.0f}"
    return f"{v:.{digits}f}"


def verdict(checks):
    return "; ".join(f"{text} {'✓' if ok else '✗'}" for text, ok in checks)


def main():
    build, scratch = sys.argv[1], sys.argv[2]
    waves, coeff = make_data(scratch)
    results = run_bench(build)

    latency = bench_min(results, "BM_ChainLatency", "ns_per_step")
    multiply = bench_min(results, "BM_MultiplyThroughput", "ns_per_multiply")

    rows = []
    header = ["measurement", "Kestrin", "portable path", "straightforward loop",
              "scipy sosfilt", "SoX (process)", "limit here", "targets"]

    for stages, channels in CONFIGS:
        kind = "mono" if channels == 1 else "stereo"
        fast = bench_min(results, f"BM_FilterWave/stages:{stages}/channels:{channels}/portable:0",
                         "ns_per_step")
        portable = bench_min(
            results, f"BM_FilterWave/stages:{stages}/channels:{channels}/portable:1", "ns_per_step")
        plain = bench_min(results, f"BM_StraightforwardLoop/stages:{stages}/channels:{channels}",
                          "ns_per_step")
        sci = scipy_ns_per_step(waves[channels], stages)
        sox = sox_seconds(scratch, waves[channels], stages) * 1e9 / (
            RATE * SECONDS * stages * channels)
        # One recursion cannot go faster than its multiply-subtract latency; many side by
        # side not faster than their five multiplications each.
        limit = max(latency / (stages * channels), 5 * multiply)
        checks = [(f"≤ 1.5× limit ({fast / limit:.2f}×)", fast <= 1.5 * limit),
                  (f"portable ≤ loop ({portable / plain:.2f}×)", portable <= plain)]
        if stages == 8 and channels == 2:
            checks = [("≤ 0.30 ns", fast <= 0.30)] + checks + [
                (f"≥ 6× loop ({plain / fast:.1f}×)", plain / fast >= 6),
                (f"≥ 5× scipy ({sci / fast:.1f}×)", sci / fast >= 5)]
        rows.append([f"FilterWave, {stages} stage{'s' if stages > 1 else ''} {kind}, "
                     f"ns per step", fmt(fast), fmt(portable), fmt(plain), fmt(sci), fmt(sox),
                     fmt(limit), verdict(checks)])

    # The whole road as a process.
    out = os.path.join(scratch, "kestrin-out.wav")
    cli = best_time([os.path.join(build, "cli", "kestrin-cli"), "filter", coeff[8], waves[2],
                     out], 7)
    sox8 = sox_seconds(scratch, waves[2], 8, runs=5)
    rows.append(["`kestrin-cli filter`, 60 s stereo, 8 stages, whole process, ms",
                 fmt(cli * 1e3), "—", "—", "—", fmt(sox8 * 1e3), "—",
                 verdict([(f"≥ 3× SoX ({sox8 / cli:.1f}×)", sox8 / cli >= 3)])])

    read = bench_max(results, "BM_ReadWaveFile/seconds:600", "bytes_per_second") / 1e6
    write_mem = bench_max(results, "BM_WriteWaveMemory/seconds:600", "bytes_per_second") / 1e6
    write_file = bench_max(results, "BM_WriteWaveFile/seconds:600/real_time",
                           "bytes_per_second") / 1e6
    disk = disk_mb_per_s(scratch)
    rows.append(["ReadWave, 10 min stereo 16-bit from the page cache, MB/s", fmt(read), "—",
                 "—", "—", "—", "—", verdict([("≥ 1000", read >= 1000)])])
    rows.append(["WriteWave, 10 min stereo, into memory, MB/s", fmt(write_mem), "—", "—", "—",
                 "—", "—", verdict([("≥ 500", write_mem >= 500)])])
    rows.append(["WriteWave, 10 min stereo, to a file synced to the disk, MB/s",
                 fmt(write_file), "—", "—", "—", "—", f"disk {fmt(disk)}",
                 verdict([("≥ 500", write_file >= 500)])])

    for seconds, target in ((60, 15), (600, 150)):
        paint = bench_min(results, f"BM_PaintWaveDisplay/seconds:{seconds}", "real_time")
        label = "60 s" if seconds == 60 else "10 min"
        rows.append([f"one paint of the wave display (8 stages, filter + draw), {label} "
                     "stereo, ms", fmt(paint), "—", "—", "—", "—", "—",
                     verdict([(f"≤ {target}", paint <= target)])])

    for seconds in (60, 600):
        name = f"BM_PaintPeakMemory/seconds:{seconds}/iterations:5"
        repaint = bench_max(results, name, "repaint_kib")
        first = bench_max(results, name, "first_paint_beyond_output_kib")
        label = "60 s" if seconds == 60 else "10 min"
        rows.append([f"peak memory of a paint beyond the sample arrays, {label} stereo, KiB "
                     "(first paint, with the recording surface's record / repaint)",
                     f"{first:.0f} / {repaint:.0f}", "—", "—", "—",
                     "—", "—", verdict([("O(stages), not O(N)", max(first, repaint) < 1024)])])

    print(f"Measured {time.strftime('%Y-%m-%d')} on {cpu_name()}, one core; best of "
          f"{REPETITIONS} runs each, all in one run of bench/run.sh. A step is one sample "
          "through one stage of one channel. Limit here: the larger of the multiply-subtract "
          f"latency of one recursion ({latency:.2f} ns) shared by the recursions side by side, "
          f"and five double multiplications ({multiply:.3f} ns each at full width).")
    print()
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in rows:
        assert len(row) == len(header)
        print("| " + " | ".join(row) + " |")


def disk_mb_per_s(scratch):
    """The disk's own speed for a write that bypasses the page cache."""
    path = os.path.join(scratch, "dd.bin")
    start = time.perf_counter()
    subprocess.run(["dd", "if=/dev/zero", f"of={path}", "bs=4M", "count=25", "oflag=direct"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    os.remove(path)
    return 100 * 1024 * 1024 / elapsed / 1e6


def cpu_name():
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "an unknown processor"


if __name__ == "__main__":
    main()
