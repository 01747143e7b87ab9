#!/usr/bin/env bash
# Builds Kestrin and opens its window; on a machine with no display, runs the command-line
# tool on the bundled example instead.
set -euo pipefail
cd "$(dirname "$0")"

tools/bootstrap.sh run

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
cmake --preset run >/dev/null
# Everything the preset builds: the programs and what installing them takes besides (the
# manual pages, the icons), so that `cmake --install build/run` works right after this.
cmake --build --preset run -j "$jobs"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/run/app/kestrin "$@"
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the command-line example instead."
echo
cli=build/run/cli/kestrin-cli
echo "Stages of examples/coeff0.txt (count, then a0 a1 a2 b1 b2 of each):"
"$cli" stages examples/coeff0.txt
echo
echo "Frequency response (point, gain in dB, phase in rad):"
"$cli" response examples/coeff0.txt
