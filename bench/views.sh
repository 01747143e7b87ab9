#!/usr/bin/env bash
# The analysis views' speed (bench/AnalysisViewBench.cpp), measured on this machine and
# printed as rows of a table with their targets: a repaint of each of the six views with an
# hour of stereo at 44.1 kHz (at most 2 ms), a zoom and a pan step of the wave and the
# frequency views with the paint that shows them (at most 16 ms; the frequency view's zoom
# also deep in, where every step computes a grid of 100 000 points or more), and the read of
# 10 minutes of stereo with the wave's summary built during it against the same read without
# it, taking turns in one run (at most 10 % more: the median over 25 pairs of each pair's own
# share, the middle one of 3 repetitions). Each other row is the fastest of 3 repetitions of
# the benchmark's mean. Needs about 7 GB of memory for the hour of stereo.
# Usage: bench/views.sh   (bench/run.sh calls it at its end)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target kestrin_view_bench >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/release/bench/kestrin_view_bench --benchmark_repetitions=3 \
  --benchmark_out="$scratch/views.json" --benchmark_out_format=json >/dev/null

/usr/bin/python3 - "$scratch/views.json" <<'PY'
import json
import os
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
best = {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    name = r["run_name"].replace("/manual_time", "").replace("/iterations:5", "")
    best[name] = min(best.get(name, r["real_time"] * scale), r["real_time"] * scale)

model = "an unknown processor"
try:
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
except OSError:
    pass
print("Analysis views on %s, %d processors, 1 h of stereo 16-bit noise at 44.1 kHz, 8 stages,"
      " a 1280 x 900 view" % (model, os.cpu_count() or 0))
print()
print("| Analysis view case | measured | target |")
print("|---|---|---|")


def row(title, value, target, unit="ms"):
    if value is None:
        print("| %s | not measured | ≤ %g %s ✗ |" % (title, target, unit))
        return
    mark = "✓" if value <= target else "✗"
    print("| %s | %.3f %s | ≤ %g %s %s |" % (title, value, unit, target, unit, mark))


views = ["周波数特性 (frequency)", "インパルス応答 (impulse)", "ステップ応答 (step)",
         "極・零点 (poles)", "スペクトル (spectrum)", "波形 (wave)"]
for i, v in enumerate(views):
    row("Repaint, %s, nothing changed" % v, best.get("BM_AnalysisRepaint/view:%d" % i), 2)
steps = [((0, 0, 0), "Zoom step (a wheel notch) and its paint, 波形"),
         ((0, 1, 0), "Pan step (10 units) and its paint, 波形"),
         ((1, 0, 0), "Zoom step (a wheel notch) and its paint, 周波数特性"),
         ((1, 1, 0), "Pan step (10 units) and its paint, 周波数特性"),
         ((1, 0, 1), "Zoom step and its paint, 周波数特性 at a fiftieth of its axis (a new grid of 100 000 to 128 000 points each step)")]
for (a, b, c), title in steps:
    row(title, best.get("BM_AnalysisStep/wave0_freq1:%d/zoom0_pan1:%d/deep:%d" % (a, b, c)), 16)
# The read with and without the summary: each repetition gives the median over its pairs;
# the row takes the repetition in the middle of them.
reads = [r for r in runs if r.get("run_type") == "iteration" and not r.get("error_occurred")
         and r["run_name"].startswith("BM_ReadTenMinutes")]
floats = best.get("BM_SummaryOfTenMinutes")
if reads:
    r = sorted(reads, key=lambda r: r["added_pct"])[len(reads) // 2]
    row("Wave summary built during the read, 10 min stereo 16-bit: the read %.1f ms with it, "
        "%.1f ms without (the summary alone from float blocks: %s)"
        % (r["with_ms"], r["without_ms"],
           "%.1f ms" % floats if floats is not None else "not measured"),
        max(0.0, r["added_pct"]), 10, "%")
else:
    row("Wave summary built during the read, 10 min stereo", None, 10, "%")
PY
