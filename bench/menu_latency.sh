#!/usr/bin/env bash
# Opening the Wave menu (Alt+W) in the real window on a display of its own (Xvfb) with a
# window manager (openbox): a 10-minute stereo wave and 8 stages on the wave display against
# the 0.1-second example wave, measured from outside with x11_latency (../shared/tools, or
# $KESTRIN_X11_LATENCY_SOURCE), each the first opening in a fresh session. Prints three
# rows: each median and their ratio.
# Usage: bench/menu_latency.sh [KESTRIN]   (default: the release build's window program)
set -euo pipefail
cd "$(dirname "$0")/.."

kestrin=${1:-build/release/app/kestrin}
source_c=${KESTRIN_X11_LATENCY_SOURCE:-../shared/tools/x11_latency.c}
if [ ! -x "$kestrin" ]; then
  echo "menu latency: no window program at $kestrin" >&2
  exit 1
fi
if [ ! -f "$source_c" ]; then
  echo "menu latency: not measured: $source_c is not there"
  exit 0
fi
for tool in Xvfb openbox xdotool cc; do
  if ! command -v "$tool" >/dev/null; then
    echo "menu latency: not measured: $tool is missing (tools/bootstrap.sh bench installs it)"
    exit 0
  fi
done

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

cc -O2 -o "$scratch/x11_latency" "$source_c" -lX11 -lXtst

# A display number of its own, told by the server itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(cat "$scratch/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

python3 bench/menu_latency.py "$(realpath "$kestrin")" "$scratch/x11_latency" "$PWD" "$scratch" \
  "${KESTRIN_MENU_RUNS:-5}"
