#!/usr/bin/env bash
# Builds Kestrin and runs it on the bundled example.
set -euo pipefail
cd "$(dirname "$0")"

tools/bootstrap.sh run

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset run >/dev/null
cmake --build --preset run -j "$jobs" --target kestrin-cli

cli=build/run/cli/kestrin-cli
echo "Stages of examples/coeff0.txt (count, then a0 a1 a2 b1 b2 of each):"
"$cli" stages examples/coeff0.txt
echo
echo "Frequency response (point, gain in dB, phase in rad):"
"$cli" response examples/coeff0.txt
