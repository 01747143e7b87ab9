#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: in the normal build and under
# AddressSanitizer + UndefinedBehaviorSanitizer. Either failing fails the script.
set -euo pipefail
cd "$(dirname "$0")"

tools/bootstrap.sh test

jobs=$(nproc 2>/dev/null || echo 2)

for preset in default asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = default ]; then
    echo "== clang-tidy (bugprone, performance)"
    tools/tidy.sh build/default
  fi
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done

echo "== fuzzing (libFuzzer, bounded time)"
tools/fuzz.sh 30

echo "== all tests passed"
