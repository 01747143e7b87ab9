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
cmake --build --preset release -j "$jobs" --target kestrin_bench kestrin-cli \
  kestrin_sound_codec_floor >/dev/null

# ---- batch rows: kestrin-cli filter -d ------------------------------------------------
# 32 files of 60 s stereo through 8 stages: one run with -d on 8 workers against 32 runs one
# after another, best of 5 each. One row for the scratch folder, whose files are synced to
# its disk (the time to write and sync the same bytes with dd is the floor there), and one
# for a tmpfs, where no disk stands in the way. Prints rows of speed_table.py's table.
batch_rows() (
  local cli=$1/cli/kestrin-cli work=$2/batch shm=""
  trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
  mkdir -p "$work"
  sox -n -r 44100 -b 16 -c 2 "$work/noise.wav" synth 60 whitenoise vol 0.6 2>/dev/null
  # The speed table's eight sections.
  /usr/bin/python3 bench/stable_cascade.py "$work/coeff.txt"
  best_ms() { # best_ms RUNS COMMAND...: the shortest wall time of the runs, in ms
    local runs=$1 best="" t0 t1 i
    shift
    for ((i = 0; i < runs; i++)); do
      t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
      if [[ -z $best || $((t1 - t0)) -lt $best ]]; then best=$((t1 - t0)); fi
    done
    echo $((best / 1000000))
  }
  one_after_another() {
    local f
    for f in "$1"/in/*.wav; do "$cli" filter "$work/coeff.txt" "$f" "$1/out/${f##*/}"; done
  }
  local places=("$work")
  if [[ -d /dev/shm && -w /dev/shm ]]; then
    shm=$(mktemp -d /dev/shm/kestrin-bench.XXXXXX)
    places+=("$shm")
  fi
  local place kind single batch floor ratio bytes
  for place in "${places[@]}"; do
    mkdir -p "$place/in" "$place/out"
    for i in $(seq -w 1 32); do cp "$work/noise.wav" "$place/in/noise-$i.wav"; done
    single=$(best_ms 5 one_after_another "$place")
    batch=$(best_ms 5 "$cli" filter "$work/coeff.txt" "$place"/in/*.wav -d "$place/out" -j 8)
    ratio=$(awk -v a="$single" -v b="$batch" 'BEGIN { printf "%.1f", a / b }')
    verdict=$(awk -v r="$ratio" 'BEGIN { print (r >= 5 ? "✓" : "✗") }')
    if [[ $place == "$work" ]]; then
      bytes=$(stat -c %s "$work/noise.wav")
      floor=$(best_ms 3 dd if=/dev/zero of="$place/dd.bin" bs=1M \
              count=$(((32 * bytes + 1048575) / 1048576)) conv=fsync)
      rm -f "$place/dd.bin"
      kind="the scratch folder, synced to its disk"
      floor="disk: $floor (dd, same bytes synced)"
    else
      kind="a tmpfs"
      floor="—"
    fi
    echo "| \`kestrin-cli filter -d\`, 32 files of 60 s stereo, 8 stages, into $kind, ms:" \
         "8 workers / 32 runs one after another | $batch / $single | — |" \
         "$floor | ≥ 5× on ≥ 8 cores ($ratio× on $(nproc)) $verdict |"
  done
)
# ---- end of the batch rows -----------------------------------------------------------------

# ---- stream rows: kestrin-cli filter as a stream -----------------------------------------
# Peak memory of the whole process (/usr/bin/time -v, "Maximum resident set size") of
# `kestrin-cli filter` on 60 s, 10 minutes and one hour of stereo 16-bit noise, through the
# eight sections, output to a file in the scratch folder; and the time of the 60 s one
# against `sox` with the same eight `biquad` effects, best of 5 each. Prints rows of
# speed_table.py's last table.
stream_rows() (
  local cli=$1/cli/kestrin-cli work=$2/stream
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work"
  awk 'BEGIN { for (i = 0; i < 8; i++) { a = 0.2 + 0.35 * i;
         printf "%.9g %.9g %.9g %.9g %.9g\n", 0.05, -0.1 * cos(a + 0.3), 0.05,
                -2 * 0.95 * cos(a), 0.95 * 0.95 } }' > "$work/coeff.txt"
  local effects=()
  mapfile -t effects < <(awk '{ printf "biquad\n%s\n%s\n%s\n1\n%s\n%s\n", $1, $2, $3, $4, $5 }' \
                         "$work/coeff.txt")
  peak_mib() { # peak_mib COMMAND...: the process's peak resident set, in MiB
    /usr/bin/time -v "$@" 2>&1 >/dev/null |
      awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
  }
  best_ms() {
    local runs=$1 best="" t0 t1 i
    shift
    for ((i = 0; i < runs; i++)); do
      t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
      if [[ -z $best || $((t1 - t0)) -lt $best ]]; then best=$((t1 - t0)); fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.1f", ns / 1e6 }'
  }
  local seconds label peaks=() peak
  for seconds in 60 600 3600; do
    sox -n -r 44100 -b 16 -c 2 "$work/in.wav" synth "$seconds" whitenoise vol 0.6 2>/dev/null
    peak=$(peak_mib "$cli" filter "$work/coeff.txt" "$work/in.wav" "$work/out.wav")
    peaks+=("$peak")
    case $seconds in 60) label="60 s" ;; 600) label="10 min" ;; 3600) label="1 h" ;; esac
    echo "| \`kestrin-cli filter\`, $label stereo 16-bit, 8 stages, peak memory of the whole" \
         "process, MiB | $peak | — | — | ≤ 32 MiB $(awk -v p="$peak" 'BEGIN { print (p <= 32 ? "✓" : "✗") }') |"
    if [[ $seconds == 60 ]]; then
      local ours theirs ratio
      ours=$(best_ms 5 "$cli" filter "$work/coeff.txt" "$work/in.wav" "$work/out.wav")
      theirs=$(best_ms 5 sox "$work/in.wav" "$work/sox.wav" "${effects[@]}")
      ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.1f", a / b }')
      echo "| \`kestrin-cli filter\` as a stream, 60 s stereo, 8 stages, whole process, ms |" \
           "$ours | $theirs | — | ≥ 6× SoX ($ratio×) $(awk -v r="$ratio" 'BEGIN { print (r >= 6 ? "✓" : "✗") }') |"
    fi
    rm -f "$work/in.wav" "$work/out.wav" "$work/sox.wav"
  done
  local spread
  spread=$(printf '%s\n' "${peaks[@]}" | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 }
           END { printf "%.1f", hi - lo }')
  echo "| \`kestrin-cli filter\`, peak memory, the largest of the three less the smallest, MiB | $spread | — | — |" \
       "within 4 MiB $(awk -v s="$spread" 'BEGIN { print (s <= 4 ? "✓" : "✗") }') |"
)
# ---- end of the stream rows ---------------------------------------------------------------

# ---- sound rows: kestrin-cli filter on 24-bit and FLAC input (libsndfile's road) -------
# 10 minutes of 24-bit stereo noise through the speed table's eight sections against `sox`
# with the same eight `biquad` effects, whole process, best of 5 each; the peak memory of
# the whole process on 60 s, 10 minutes and one hour of it; and 60 s of 24-bit stereo FLAC
# filtered (the same sections at a noise gain of one) into FLAC against libsndfile alone
# decoding the input and encoding the filter's output in the same blocks
# (kestrin_sound_codec_floor), best of 5 each. Prints rows of speed_table.py's last table.
sound_rows() (
  local cli=$1/cli/kestrin-cli floor_exe=$1/bench/kestrin_sound_codec_floor work=$2/sound
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work"
  /usr/bin/python3 bench/stable_cascade.py "$work/coeff.txt"
  local effects=()
  mapfile -t effects < <(awk '{ printf "biquad\n%s\n%s\n%s\n1\n%s\n%s\n", $1, $2, $3, $4, $5 }' \
                         "$work/coeff.txt")
  peak_mib() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null |
      awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
  }
  best_ms() {
    local runs=$1 best="" t0 t1 i
    shift
    for ((i = 0; i < runs; i++)); do
      t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
      if [[ -z $best || $((t1 - t0)) -lt $best ]]; then best=$((t1 - t0)); fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.1f", ns / 1e6 }'
  }
  local seconds label peak ours theirs ratio
  for seconds in 60 600 3600; do
    sox -n -r 44100 -b 24 -c 2 "$work/in.wav" synth "$seconds" whitenoise vol 0.6 2>/dev/null
    peak=$(peak_mib "$cli" filter "$work/coeff.txt" "$work/in.wav" "$work/out.wav")
    case $seconds in 60) label="60 s" ;; 600) label="10 min" ;; 3600) label="1 h" ;; esac
    echo "| \`kestrin-cli filter\`, $label stereo 24-bit, 8 stages, peak memory of the whole" \
         "process, MiB | $peak | — | — | ≤ 32 MiB $(awk -v p="$peak" 'BEGIN { print (p <= 32 ? "✓" : "✗") }') |"
    if [[ $seconds == 600 ]]; then
      ours=$(best_ms 5 "$cli" filter "$work/coeff.txt" "$work/in.wav" "$work/out.wav")
      theirs=$(best_ms 5 sox "$work/in.wav" "$work/sox.wav" "${effects[@]}")
      ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.1f", a / b }')
      echo "| \`kestrin-cli filter\`, 10 min stereo 24-bit, 8 stages, whole process, ms |" \
           "$ours | $theirs | — | ≥ 6× SoX ($ratio×) $(awk -v r="$ratio" 'BEGIN { print (r >= 6 ? "✓" : "✗") }') |"
    fi
    rm -f "$work/in.wav" "$work/out.wav" "$work/sox.wav"
  done
  sox -n -r 44100 -b 24 -c 2 "$work/in.flac" synth 60 whitenoise vol 0.6 2>/dev/null
  # The eight sections pass almost nothing of the noise at 24 bits (their output rounds to
  # silence, which costs FLAC nothing to encode): for this row each is scaled to a noise
  # gain of one, so that the output is as loud as the input and the encoder has work.
  /usr/bin/python3 - "$work/coeff.txt" "$work/flac-coeff.txt" <<'PY'
import sys
import numpy as np
import scipy.signal
with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
    for line in f:
        a0, a1, a2, b1, b2 = map(float, line.split())
        impulse = np.zeros(4096)
        impulse[0] = 1.0
        h = scipy.signal.lfilter([a0, a1, a2], [1.0, b1, b2], impulse)
        k = 1.0 / np.sqrt(np.sum(h * h))
        out.write(" ".join(f"{v:.9g}" for v in (a0 * k, a1 * k, a2 * k, b1, b2)) + "\n")
PY
  least_ms() { # least_ms RUNS COMMAND...: the smallest of the figures the runs print, in ms
    local runs=$1 i
    shift
    for ((i = 0; i < runs; i++)); do "$@"; done | sort -g | head -n 1
  }
  local floor_ms own_ms
  ours=$(best_ms 5 "$cli" filter "$work/flac-coeff.txt" "$work/in.flac" "$work/out.flac")
  # FLAC's cost follows the signal: the floor decodes the input and encodes the filter's
  # own output.
  floor_ms=$(least_ms 5 "$floor_exe" "$work/in.flac" "$work/out.flac" "$work/codec.flac")
  own_ms=$(least_ms 5 "$floor_exe" "$work/in.flac" - "$work/codec.flac")
  ratio=$(awk -v o="$ours" -v c="$floor_ms" 'BEGIN { printf "%.2f", o / c }')
  echo "| \`kestrin-cli filter\`, 60 s stereo 24-bit FLAC into FLAC, 8 stages (noise gain 1), whole process," \
       "ms | $ours | — | libsndfile decoding the input and encoding the output $floor_ms" \
       "(the input into itself $own_ms) | ≤ 1.3 × decode + encode (${ratio}×)" \
       "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3 ? "✓" : "✗") }') |"
)
# ---- end of the sound rows ----------------------------------------------------------------

# ---- the /dev/shm row: kestrin-cli filter against the floor and cp ------------------------
# 10 minutes of stereo 16-bit noise through the eight sections, from /dev/shm into /dev/shm,
# best of 7: beside the filtering floor N × L (L from BM_ChainLatency, N the frames) plus
# the time cp takes to copy the same file there, best of 7 too, all in this run. The target
# is at most 1.5 × (N × L + cp). Prints a row of speed_table.py's last table.
shm_row() (
  local cli=$1/cli/kestrin-cli bench=$1/bench/kestrin_bench work
  [[ -d /dev/shm && -w /dev/shm ]] || { echo "| \`kestrin-cli filter\` into /dev/shm | — | — | — | no /dev/shm here |"; return; }
  work=$(mktemp -d /dev/shm/kestrin-shm.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  sox -n -r 44100 -b 16 -c 2 "$work/in.wav" synth 600 whitenoise vol 0.6 2>/dev/null
  /usr/bin/python3 bench/stable_cascade.py "$work/coeff.txt"
  best_ms() { # best_ms OUT COMMAND...: the shortest wall time of 7 runs into a fresh OUT, ms
    local out=$1 best="" t0 t1 i
    shift
    for ((i = 0; i < 7; i++)); do
      rm -f "$out"
      t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
      if [[ -z $best || $((t1 - t0)) -lt $best ]]; then best=$((t1 - t0)); fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.1f", ns / 1e6 }'
  }
  local latency frames floor copy ours bound ratio
  latency=$("$bench" --benchmark_filter='^BM_ChainLatency$' --benchmark_format=json 2>/dev/null |
            /usr/bin/python3 -c 'import json, sys
print(min(b["ns_per_step"] for b in json.load(sys.stdin)["benchmarks"]))')
  frames=$((44100 * 600))
  floor=$(awk -v l="$latency" -v n="$frames" 'BEGIN { printf "%.1f", l * n / 1e6 }')
  copy=$(best_ms "$work/copy.wav" cp "$work/in.wav" "$work/copy.wav")
  ours=$(best_ms "$work/out.wav" "$cli" filter "$work/coeff.txt" "$work/in.wav" "$work/out.wav")
  bound=$(awk -v f="$floor" -v c="$copy" 'BEGIN { printf "%.1f", f + c }')
  ratio=$(awk -v o="$ours" -v b="$bound" 'BEGIN { printf "%.2f", o / b }')
  echo "| \`kestrin-cli filter\`, 10 min stereo, 8 stages, /dev/shm to /dev/shm, whole process," \
       "ms (floor N × L $floor + cp $copy = $bound) | $ours | — | cp $copy |" \
       "≤ 1.5 × (N × L + cp) (${ratio}×) $(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "✓" : "✗") }') |"
)
# ---- end of the /dev/shm row ---------------------------------------------------------------

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pin=()
if [ -n "${KESTRIN_BENCH_CPUS:-}" ]; then
  pin=(taskset -c "$KESTRIN_BENCH_CPUS")
fi
# Debian's own interpreter, the one python3-scipy is installed for.
"${pin[@]}" /usr/bin/python3 bench/speed_table.py build/release "$scratch"
batch_rows build/release "$scratch"
stream_rows build/release "$scratch"
sound_rows build/release "$scratch"
shm_row build/release

# ----- the window's repaint on the wave display and the Wave menu over it -----
bench/paint.sh
# ----- end of the repaint rows -----

# ----- the analysis views: repaints, zoom and pan steps, the wave's summary -----
bench/views.sh
# ----- end of the analysis view rows -----
