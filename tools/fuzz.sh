#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each for a bounded time,
# seeded from the test fixtures. The wave reader's time is split: two thirds on inputs up
# to 8 KiB (many runs a second, for the header walk), then a third on inputs up to 1 MiB,
# seeded with files beyond its 256 KiB read block (tools/make_wave_seeds.py) and with what
# the first part found, so that the block loop is fuzzed too. Any finding fails the
# script; every input that found one is copied to tests/fixtures/fuzz/<target>/, where the
# normal tests replay it from then on.
# Usage: tools/fuzz.sh [SECONDS]   (30 by default)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
jobs=$(nproc 2>/dev/null || echo 2)

echo "== fuzz: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target FuzzWaveReader FuzzCoefficientReader \
  FuzzCoefficientFormat FuzzSoundFileReader

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The wave reader's large seeds.
python3 tools/make_wave_seeds.py "$work/wave-seeds"

# target seconds max-len seed-folder...: one run, into the target's corpus folder.
fuzz_run() {
  local target=$1 time=$2 len=$3
  shift 3
  local exe=build/fuzz/fuzz/$target keep=tests/fixtures/fuzz/$target
  local log=$work/$target.$len.log
  if ! "$exe" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len="$len" \
      -artifact_prefix="$work/$target/found/" -print_final_stats=1 \
      "$work/$target/corpus" "$@" >"$log" 2>&1; then
    echo "fuzz: $target found a fault (inputs up to $len bytes):" >&2
    tail -n 40 "$log" >&2
    mkdir -p "$keep"
    cp "$work/$target/found/"* "$keep/" 2>/dev/null || true
    echo "fuzz: the input is kept in $keep/" >&2
    return 1
  fi
  echo "fuzz: $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" \
    | grep -o '[0-9]*$') runs of up to $len bytes in ${time}s, nothing found"
}

# target: the inputs that once found a fault, replayed first.
replay_kept() {
  local target=$1
  local exe=build/fuzz/fuzz/$target keep=tests/fixtures/fuzz/$target
  mkdir -p "$work/$target/corpus" "$work/$target/found"
  local kept=()
  while IFS= read -r -d '' f; do kept+=("$f"); done \
    < <(find "$keep" -type f ! -name '*.md' -print0 2>/dev/null)
  if [ ${#kept[@]} -gt 0 ] && ! "$exe" "${kept[@]}" >"$work/$target.replay.log" 2>&1; then
    echo "fuzz: $target fails on a kept input:" >&2
    tail -n 30 "$work/$target.replay.log" >&2
    return 1
  fi
}

fuzz_wave() {
  local short=$((seconds * 2 / 3))
  [ "$short" -ge 1 ] || short=1
  local long=$((seconds - short))
  [ "$long" -ge 1 ] || long=1
  replay_kept FuzzWaveReader &&
    fuzz_run FuzzWaveReader "$short" 8192 tests/fixtures/wav &&
    fuzz_run FuzzWaveReader "$long" $((1 << 20)) "$work/wave-seeds" tests/fixtures/wav
}

fuzz_coeff() {
  replay_kept FuzzCoefficientReader &&
    fuzz_run FuzzCoefficientReader "$seconds" 8192 tests/fixtures/coeff
}

fuzz_format() {
  replay_kept FuzzCoefficientFormat &&
    fuzz_run FuzzCoefficientFormat "$seconds" 8192 examples tests/fixtures/coeff
}

fuzz_sound() {
  replay_kept FuzzSoundFileReader &&
    fuzz_run FuzzSoundFileReader "$seconds" 8192 tests/fixtures/sound
}

status=0
fuzz_sound &
sound=$!
fuzz_wave &
wave=$!
fuzz_coeff &
coeff=$!
fuzz_format &
format=$!
wait "$wave" || status=1
wait "$coeff" || status=1
wait "$format" || status=1
wait "$sound" || status=1
exit "$status"
