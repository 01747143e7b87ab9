#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each for a bounded time,
# seeded from the test fixtures. Any finding fails the script; the input that found it is
# copied to tests/fixtures/fuzz/<target>/, where the normal tests replay it from then on.
# Usage: tools/fuzz.sh [SECONDS]   (30 by default)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
jobs=$(nproc 2>/dev/null || echo 2)

echo "== fuzz: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target FuzzWaveReader FuzzCoefficientReader \
  FuzzCoefficientFormat

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# target seed-folder
fuzz_one() {
  local target=$1 seeds=$2
  local exe=build/fuzz/fuzz/$target keep=tests/fixtures/fuzz/$target
  mkdir -p "$work/$target/corpus" "$work/$target/found"
  # The inputs that once found a fault, replayed first.
  local kept=()
  while IFS= read -r -d '' f; do kept+=("$f"); done \
    < <(find "$keep" -type f ! -name '*.md' -print0 2>/dev/null)
  if [ ${#kept[@]} -gt 0 ] && ! "$exe" "${kept[@]}" >"$work/$target.replay.log" 2>&1; then
    echo "fuzz: $target fails on a kept input:" >&2
    tail -n 30 "$work/$target.replay.log" >&2
    return 1
  fi
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix="$work/$target/found/" -print_final_stats=1 \
      "$work/$target/corpus" "$seeds" >"$work/$target.log" 2>&1; then
    echo "fuzz: $target found a fault:" >&2
    tail -n 40 "$work/$target.log" >&2
    mkdir -p "$keep"
    cp "$work/$target/found/"* "$keep/" 2>/dev/null || true
    echo "fuzz: the input is kept in $keep/" >&2
    return 1
  fi
  echo "fuzz: $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" \
    | grep -o '[0-9]*$') runs in ${seconds}s, nothing found"
}

status=0
fuzz_one FuzzWaveReader tests/fixtures/wav &
wave=$!
fuzz_one FuzzCoefficientReader tests/fixtures/coeff &
coeff=$!
fuzz_one FuzzCoefficientFormat examples &
format=$!
wait "$wave" || status=1
wait "$coeff" || status=1
wait "$format" || status=1
exit "$status"
