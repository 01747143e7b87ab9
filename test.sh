#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the normal build's tests and clang-tidy,
# the tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the tests that start
# threads under ThreadSanitizer, and the fuzz targets for a bounded time. It first checks that
# the C++ files are as clang-format writes them (KESTRIN_FORMAT_CHECK=0 leaves that out).
# It stops at the first phase that fails and names it; each phase prints its time at its end,
# and a passing run ends with the table of them.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc 2>/dev/null || echo 2)

phase=""
phase_start=0
run_start=$SECONDS
times=()

begin() {
  phase=$1
  phase_start=$SECONDS
  echo "== $phase"
}

end() {
  local took=$((SECONDS - phase_start))
  echo "== $phase: done in ${took} s"
  times+=("$(printf '%-32s %5d s' "$phase" "$took")")
  phase=""
}

# Whatever command failed, the phase it belongs to is the last line of the run.
on_exit() {
  local status=$?
  if [ "$status" -ne 0 ] && [ -n "$phase" ]; then
    echo "== FAILED: $phase (status $status, after $((SECONDS - phase_start)) s of the phase," \
      "$((SECONDS - run_start)) s in all)" >&2
  fi
}
trap on_exit EXIT

begin "packages"
tools/bootstrap.sh test
end

if [ "${KESTRIN_FORMAT_CHECK:-1}" = 1 ]; then
  begin "clang-format check"
  tools/format.sh --check
  end
fi

for preset in default asan tsan; do
  begin "$preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  end
  if [ "$preset" = default ]; then
    begin "clang-tidy (bugprone, performance)"
    tools/tidy.sh build/default
    end
  fi
  # The tsan test preset runs only the tests labelled threads.
  begin "$preset: tests"
  ctest --preset "$preset" -j "$jobs"
  end
done

begin "fuzzing (libFuzzer, bounded time)"
tools/fuzz.sh 30
end

echo "== all tests passed in $((SECONDS - run_start)) s"
printf '   %s\n' "${times[@]}"
