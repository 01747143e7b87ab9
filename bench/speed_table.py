#!/usr/bin/python3
"""Measures Kestrin's wave road side by side with its peers and prints Markdown tables.

Usage: speed_table.py BUILD_DIR SCRATCH_DIR

BUILD_DIR is the release build (bench/kestrin_bench, cli/kestrin-cli); SCRATCH_DIR takes the
test data made here (noise waves by SoX, a coefficient file) and the peers' outputs. Every
figure is the best of several runs in this one process, so that the ratios compare runs
made under the same conditions of a shared machine. Nothing here is compared with figures
from another machine: every target is a ratio to something measured in the same run.
"""

import functools
import json
import math
import os
import subprocess
import sys
import time

import numpy as np
import scipy.signal

import stable_cascade

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "cli"))
import wave_oracle  # noqa: E402

RATE = 44100
SECONDS = 60
FRAMES = RATE * SECONDS
CONFIGS = [(1, 1), (1, 2), (2, 1), (2, 2), (8, 1), (8, 2)]  # (stages, channels)
REPETITIONS = 5

# The paths by the number kestrin_bench takes for them (CascadePath's order); -1 automatic.
PATHS = [(4, "avx512-two-threads", "AVX-512, two threads"),
         (3, "avx512", "AVX-512"),
         (2, "avx2-two-threads", "AVX2, two threads"),
         (1, "avx2", "AVX2 (one thread, as before)"),
         (0, "portable", "portable path")]


def cascade():
    """The bench's eight stable sections (StableCascade.h): a0 a1 a2 b1 b2."""
    return stable_cascade.sections(8)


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
        stable_cascade.write_coefficients(path, stages)
        coeff[stages] = path
    return waves, coeff


def run_bench(build):
    out = subprocess.run(
        [os.path.join(build, "bench", "kestrin_bench"), "--benchmark_format=json",
         f"--benchmark_repetitions={REPETITIONS}", "--benchmark_min_time=0.3"],
        check=True, capture_output=True, text=True).stdout
    report = json.loads(out)
    results = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        results.setdefault(b["run_name"], []).append(b)
    return report["context"], results


UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def bench_ms(results, name):
    """The best real time of one iteration, in ms; None when the benchmark did not run."""
    runs = results.get(name)
    if not runs:
        return None
    return min(r["real_time"] * UNIT_MS[r["time_unit"]] for r in runs)


def bench_min(results, name, key):
    return min(r[key] for r in results[name])


def bench_max(results, name, key):
    return max(r[key] for r in results[name])


def scipy_ms(path, stages):
    with open(path, "rb") as f:
        w = wave_oracle.read_wave(f.read())
    channels = [w["left"]] if w["channels"] == 1 else [w["left"], w["right"]]
    x = np.ascontiguousarray(np.array(channels, dtype=np.float64).T)  # frames × channels
    sos = np.array([[a0, a1, a2, 1.0, b1, b2] for a0, a1, a2, b1, b2 in cascade()[:stages]])
    best = math.inf
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        scipy.signal.sosfilt(sos, x, axis=0)
        best = min(best, time.perf_counter() - start)
    return best * 1e3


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


def with_ratio(ms, floor):
    """A time in ms with its ratio to the floor."""
    if ms is None:
        return "—"
    return f"{fmt(ms)} ({ms / floor:.2f}×)"


def verdict(checks):
    return "; ".join(f"{text} {'✓' if ok else '✗'}" for text, ok in checks)


def cpu_info():
    """The model name, family and model numbers and the flags of the first processor."""
    info = {}
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as f:
        for line in f:
            if not line.strip():
                break
            key, _, value = line.partition(":")
            info[key.strip()] = value.strip()
    flags = set(info.get("flags", "").split())
    shown = [f for f in ("avx2", "fma", "avx512f", "avx512dq", "avx512vl") if f in flags]
    return (info.get("model name", "an unknown processor"), info.get("cpu family", "?"),
            info.get("model", "?"), shown)


def machine_line(context):
    name, family, model, flags = cpu_info()
    return (f"Machine: {name} (family {family}, model {model}), "
            f"{context.get('hardware_threads', os.cpu_count())} hardware threads; flags "
            f"{' '.join(flags) or 'none of avx2/avx512'}. Cascade paths this build can run "
            f"here: {context.get('cascade_paths', '?')}; chosen automatically: "
            f"{context.get('cascade_selected', '?')} (a second thread from "
            f"{context.get('two_thread_frames', '?')} frames on).")


def filter_table(results, waves, scratch, latency):
    floor = FRAMES * latency * 1e-6  # ms
    header = ["FilterWave, 60 s", "floor N × L", "automatic"] + [p[2] for p in PATHS] + [
        "straightforward loop", "scipy sosfilt", "SoX (process)", "targets"]
    rows = []
    for stages, channels in CONFIGS:
        kind = "mono" if channels == 1 else "stereo"
        name = lambda path: (f"BM_FilterWave/stages:{stages}/channels:{channels}/path:{path}"
                             f"/seconds:{SECONDS}/real_time")
        auto = bench_ms(results, name(-1))
        label = results[name(-1)][0].get("label", "?")
        by_path = {p[1]: bench_ms(results, name(p[0])) for p in PATHS}
        plain = bench_ms(results, f"BM_StraightforwardLoop/stages:{stages}/channels:{channels}")
        sci = scipy_ms(waves[channels], stages)
        sox = sox_seconds(scratch, waves[channels], stages) * 1e3
        checks = [(f"automatic ≤ 1.3× floor ({auto / floor:.2f}×)", auto <= 1.3 * floor)]
        if stages == 8:
            avx2 = by_path["avx2"]
            if avx2 is not None:
                needed = avx2 / 2
                if needed < floor:
                    # Twice as fast as the one-thread AVX2 path would be under the floor.
                    checks.append((f"≥ 2× AVX2 ({avx2 / auto:.2f}×): ruled out, half the AVX2 "
                                   f"time ({fmt(needed)} ms) is below the floor "
                                   f"({fmt(floor)} ms)", False))
                else:
                    checks.append((f"≥ 2× AVX2 ({avx2 / auto:.2f}×)", avx2 >= 2 * auto))
        rows.append([f"{stages} stage{'s' if stages > 1 else ''} {kind}, ms", fmt(floor),
                     f"{with_ratio(auto, floor)} {label}"] +
                    [with_ratio(by_path[p[1]], floor) for p in PATHS] +
                    [with_ratio(plain, floor), with_ratio(sci, floor), with_ratio(sox, floor),
                     verdict(checks)])
    return header, rows, floor


def write_table(results, scratch, latency):
    frames = RATE * 600
    floor = frames * latency * 1e-6
    memory = bench_ms(results, "BM_WriteWaveMemory/seconds:600")
    filtered = bench_ms(results, "BM_FilterWave/stages:8/channels:2/path:-1/seconds:600/real_time")
    bound = floor + memory
    disk = disk_mb_per_s(scratch)
    wave_mb = (44 + frames * 4) / 1e6
    header = ["write command, 10 min stereo, 8 stages", "ms", "floor + memory write",
              "targets"]
    rows = [["filtering alone (automatic path)", with_ratio(filtered, floor), "—", "—"],
             ["WriteWave into memory alone", fmt(memory), "—", "—"]]
    for arg, what in ((1, "file in memory (/dev/shm)"), (0, "file on the disk, synced")):
        before = bench_ms(results,
                          f"BM_WriteCommand/seconds:600/memory_fs:{arg}/beside:0/real_time")
        ms = bench_ms(results, f"BM_WriteCommand/seconds:600/memory_fs:{arg}/beside:1/real_time")
        if before is not None:
            rows.append([f"filtering to completion, then written: {what}", fmt(before),
                         fmt(bound), "—"])
        if ms is None:
            rows.append([f"written beside the filtering: {what}", "—", fmt(bound),
                         "not measured here"])
            continue
        gain = f", {before / ms:.2f}× faster" if before else ""
        checks = [(f"≤ 1.3× ({ms / bound:.2f}×{gain})", ms <= 1.3 * bound)]
        alone = wave_mb / disk * 1e3
        if arg == 0 and alone > 1.3 * bound:
            checks = [(f"≤ 1.3× ({ms / bound:.2f}×): ruled out by the disk, which writes "
                       f"{fmt(disk)} MB/s: the {wave_mb:.0f} MB take {fmt(alone)} ms by "
                       "themselves", False)]
        rows.append([f"written beside the filtering: {what}", fmt(ms), fmt(bound),
                     verdict(checks)])
    return header, rows, floor, memory


def road_table(results, build, scratch, waves, coeff):
    """The rest of the wave road as before: the CLI as a process, reading, writing, memory."""
    header = ["measurement", "Kestrin", "SoX (process)", "limit here", "targets"]
    rows = []
    out = os.path.join(scratch, "kestrin-out.wav")
    cli = best_time([os.path.join(build, "cli", "kestrin-cli"), "filter", coeff[8], waves[2],
                     out], 7)
    sox8 = sox_seconds(scratch, waves[2], 8, runs=5)
    rows.append(["`kestrin-cli filter`, 60 s stereo, 8 stages, whole process, ms",
                 fmt(cli * 1e3), fmt(sox8 * 1e3), "—",
                 verdict([(f"≥ 3× SoX ({sox8 / cli:.1f}×)", sox8 / cli >= 3)])])

    read = bench_max(results, "BM_ReadWaveFile/seconds:600", "bytes_per_second") / 1e6
    write_mem = bench_max(results, "BM_WriteWaveMemory/seconds:600", "bytes_per_second") / 1e6
    write_file = bench_max(results, "BM_WriteWaveFile/seconds:600/real_time",
                           "bytes_per_second") / 1e6
    rows.append(["ReadWave, 10 min stereo 16-bit from the page cache, MB/s", fmt(read), "—",
                 "—", verdict([("≥ 1000", read >= 1000)])])
    rows.append(["WriteWave, 10 min stereo, into memory, MB/s", fmt(write_mem), "—", "—",
                 verdict([("≥ 500", write_mem >= 500)])])
    rows.append(["WriteWave, 10 min stereo, to a file synced to the disk, MB/s",
                 fmt(write_file), "—", f"disk {fmt(disk_mb_per_s(scratch))}",
                 verdict([("≥ 500", write_file >= 500)])])

    for seconds, target in ((60, 15), (600, 150)):
        paint = bench_ms(results, f"BM_PaintWaveDisplay/seconds:{seconds}")
        if paint is None:
            continue
        label = "60 s" if seconds == 60 else "10 min"
        rows.append([f"one paint of the wave display (8 stages, filter + draw), {label} "
                     "stereo, ms", fmt(paint), "—", "—",
                     verdict([(f"≤ {target}", paint <= target)])])

    # A paint touches the head of the output pair it draws and its zero margin (whole pages,
    # huge ones for large arrays) and keeps the recording surface's record: the same for any
    # length of wave. What it must not do is grow with the wave: ten times the frames may
    # take no more than the minute's figure and one huge page more.
    minute = None
    for seconds in (60, 600):
        name = f"BM_PaintPeakMemory/seconds:{seconds}/iterations:5"
        if name not in results:
            continue
        repaint = bench_max(results, name, "repaint_kib")
        first = bench_max(results, name, "first_paint_kib")
        label = "60 s" if seconds == 60 else "10 min"
        checks = [("repaint O(stages), not O(N)", repaint < 1024)]
        if seconds == 60:
            minute = first
        elif minute is not None:
            checks.append(("first paint not growing with N (≤ 60 s + 2 MiB)",
                           first <= minute + 2048))
        rows.append([f"memory a paint makes resident, {label} stereo, KiB "
                     "(first paint, with the output pair and the recording surface's record / "
                     "repaint)",
                     f"{first:.0f} / {repaint:.0f}", "—", "—", verdict(checks)])
    return header, rows


# ---------------------------------------------------------------------------------------
# Repaint of the wave display: unchanged, and after a coefficient load, for 60 s, 10 min
# and one hour of stereo. Its rows are made here, from its benchmarks in the same report,
# and printed as their own table after the filtering one (see main).
# ---------------------------------------------------------------------------------------
def repaint_table(results):
    """(header, rows) of the repaint section; no rows until its benchmarks exist."""
    del results
    return [], []


def print_table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in rows:
        assert len(row) == len(header)
        print("| " + " | ".join(row) + " |")
    print()


def main():
    build, scratch = sys.argv[1], sys.argv[2]
    waves, coeff = make_data(scratch)
    context, results = run_bench(build)

    latency = bench_min(results, "BM_ChainLatency", "ns_per_step")

    print(f"Measured {time.strftime('%Y-%m-%d')} by bench/run.sh, every figure in this one "
          f"run; best of {REPETITIONS} each.")
    print()
    print(machine_line(context))
    print()
    print(f"L = {latency:.3f} ns: one step of a dependent chain y = c − b·y in double (a "
          "multiply, then a subtract on its result, the shape of the recursion's "
          "“… − b1·y[k−1]”). A bit-exact cascade of N frames cannot take less than the floor "
          f"N × L, however many recursions run beside each other; N = {FRAMES} frames here "
          f"(60 s at {RATE} Hz).")
    print()

    header, rows, _ = filter_table(results, waves, scratch, latency)
    print_table(header, rows)

    header, rows = repaint_table(results)
    if rows:
        print_table(header, rows)

    header, rows, floor, memory = write_table(results, scratch, latency)
    print(f"The write command on 10 minutes of stereo: its floor is N × L = {fmt(floor)} ms "
          f"for the filtering, plus {fmt(memory)} ms to write the same bytes into memory.")
    print()
    print_table(header, rows)

    header, rows = road_table(results, build, scratch, waves, coeff)
    print_table(header, rows)


@functools.lru_cache(maxsize=None)
def disk_mb_per_s(scratch):
    """The disk's own speed for a write that bypasses the page cache."""
    path = os.path.join(scratch, "dd.bin")
    start = time.perf_counter()
    subprocess.run(["dd", "if=/dev/zero", f"of={path}", "bs=4M", "count=25", "oflag=direct"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    os.remove(path)
    return 100 * 1024 * 1024 / elapsed / 1e6


if __name__ == "__main__":
    main()
