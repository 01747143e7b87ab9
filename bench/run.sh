#!/usr/bin/env bash
# Builds the release preset, makes its own test data, installs the peers (scipy, SoX) and
# prints the speed tables of the README: the machine and its cascade paths, the latency L of
# one recursion step and the floor N × L, Kestrin's filtering on every path beside the
# straightforward loop, scipy and SoX, the write command, and the rest of the wave road,
# all measured side by side in this one run on the machine at hand.
# Usage: bench/run.sh
#   KESTRIN_BENCH_CPUS=4-7 bench/run.sh   runs everything on those processors (taskset), on
#                                         a machine shared with other work
set -euo pipefail
cd "$(dirname "$0")/.."

tools/bootstrap.sh bench

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
# The benchmarks and the command line; the repaint section's targets, if any, join these.
cmake --build --preset release -j "$jobs" --target kestrin_bench kestrin-cli >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pin=()
if [ -n "${KESTRIN_BENCH_CPUS:-}" ]; then
  pin=(taskset -c "$KESTRIN_BENCH_CPUS")
fi
# Debian's own interpreter, the one python3-scipy is installed for.
"${pin[@]}" /usr/bin/python3 bench/speed_table.py build/release "$scratch"
