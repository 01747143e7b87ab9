#!/usr/bin/env bash
# clang-format (the style of .clang-format) over the tree's C++ files.
# Usage: tools/format.sh [--check]
#   --check  changes nothing; lists every difference and fails when there is any
#   (none)   rewrites the files in place
# The files are the ones git tracks (*.cpp, *.h, *.hpp, *.cc); outside a git checkout, the
# C++ files under the source folders, the build folders left out. The sample inputs
# (examples/, tests/fixtures/) are data that readers are tested on, not code: left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=fix
case "${1:-}" in
  --check) mode=check ;;
  "") ;;
  *)
    echo "format: unknown option '$1' (usage: tools/format.sh [--check])" >&2
    exit 2
    ;;
esac

formatter=${CLANG_FORMAT:-clang-format}
if ! command -v "$formatter" >/dev/null; then
  echo "format: $formatter not found (tools/bootstrap.sh test installs it)" >&2
  exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' \
    ':!:examples/' ':!:tests/fixtures/')
else
  mapfile -t files < <(find app bench cli core fuzz platform render res tests \
    -path tests/fixtures -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no C++ files found" >&2
  exit 2
fi

if [ "$mode" = fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 "$formatter" -i --style=file
  echo "format: ${#files[@]} files formatted"
  exit 0
fi

# One clang-format per batch of files; its warnings name file, line and column.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if printf '%s\0' "${files[@]}" |
  xargs -0 -n 32 "$formatter" --dry-run -Werror --style=file 2>"$log"; then
  echo "format: ${#files[@]} files, no differences"
  exit 0
fi
cat "$log" >&2
mapfile -t unformatted < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' "$log" | cut -d: -f1 | sort -u)
echo "format: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format:" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "format: tools/format.sh (without --check) rewrites them" >&2
exit 1
