#!/usr/bin/env bash
# The window's repaint on the wave display (bench/PaintBench.cpp: unchanged and after a
# coefficient load, for a minute, 10 minutes and an hour of stereo, 8 stages) and the Wave
# menu opened over it in the real window (bench/menu_latency.sh), measured on this machine
# and printed as rows with their targets. Each repaint row is the fastest of 5 repetitions
# of the benchmark's mean. Needs about 6 GB of memory for the hour of stereo.
# Usage: bench/paint.sh   (bench/run.sh calls it at its end)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" \
  --target kestrin_paint_bench kestrin >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/release/bench/kestrin_paint_bench --benchmark_repetitions=5 \
  --benchmark_out="$scratch/paint.json" --benchmark_out_format=json >/dev/null

python3 - "$scratch/paint.json" <<'EOF'
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
best = {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    name = r["run_name"].replace("/manual_time", "")
    ms = r["real_time"] * scale
    best[name] = min(best.get(name, ms), ms)

lengths = [(60, "60 s"), (600, "10 min"), (3600, "1 h")]
cases = [("BM_RepaintUnchanged", "Repaint, wave display, unchanged"),
         ("BM_RepaintAfterCoefficientLoad", "Repaint, wave display, after a coefficient load")]
for bench, title in cases:
    times = []
    for seconds, label in lengths:
        t = best.get("%s/seconds:%d" % (bench, seconds))
        if t is None:
            print("%-66s not measured" % ("%s, %s stereo" % (title, label)))
            continue
        times.append(t)
        print("%-66s %8.3f ms  target <= 2 ms: %s"
              % ("%s, %s stereo, 8 stages" % (title, label), t, "met" if t <= 2.0 else "MISSED"))
    if len(times) == len(lengths):
        spread = max(times) / min(times)
        print("%-66s %8.2fx    target <= 1.2x: %s"
              % ("%s, slowest against fastest length" % title, spread,
                 "met" if spread <= 1.2 else "MISSED"))
t = best.get("BM_WriteAfterRepaint/seconds:600")
if t is not None:
    print("%-66s %8.1f ms" % ("Write after a repaint, 10 min stereo into memory (filtering to "
                              "completion included)", t))
EOF

bench/menu_latency.sh
