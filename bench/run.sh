#!/usr/bin/env bash
# Builds the release preset, makes its own test data, installs the peers (scipy, SoX) and
# prints the speed table of the README: Kestrin's filtering, wave reading and writing and
# the wave display's paint, measured side by side with the peers in this one run.
# Usage: bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/bootstrap.sh bench

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target kestrin_bench kestrin-cli >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Debian's own interpreter, the one python3-scipy is installed for.
/usr/bin/python3 bench/speed_table.py build/release "$scratch"

# ----- the window's repaint on the wave display and the Wave menu over it -----
bench/paint.sh
# ----- end of the repaint rows -----
