#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every C++ source the build compiles and
# fails on any warning. Usage: tools/tidy.sh [BUILD_DIR]  (default: build/default, which must
# have been configured, so that compile_commands.json exists).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: $build/compile_commands.json is missing; configure the build first" >&2
  exit 2
fi

# The sources of the tree that the build compiles; generated files stay out.
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
root = sys.argv[2] + os.sep
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root) and os.sep + "build" + os.sep not in path[len(root) - 1:]:
        seen.add(path)
print("\n".join(sorted(seen)))
PY
)

jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>/dev/null ||
  status=$?
if [ "${status:-0}" -ne 0 ] || grep -q 'warning:\|error:' "$log"; then
  cat "$log"
  echo "tidy: clang-tidy found problems" >&2
  exit 1
fi
echo "tidy: ${#sources[@]} files clean"
