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
for tool in Xvfb xauth openbox xdotool cc; do
  if ! command -v "$tool" >/dev/null; then
    echo "menu latency: not measured: $tool is missing (tools/bootstrap.sh bench installs it)"
    exit 0
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cc -O2 -o "$scratch/x11_latency" "$source_c" -lX11 -lXtst

# An X server of its own on a number it picks, with its own cookie and the window manager;
# both end with the measurement.
python3 tests/app/xvfb_session.py --screen 1280x1024x24 --wm openbox -- \
  python3 bench/menu_latency.py "$(realpath "$kestrin")" "$scratch/x11_latency" "$PWD" \
  "$scratch" "${KESTRIN_MENU_RUNS:-5}"
