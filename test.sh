#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the normal build's tests and, beside them,
# clang-tidy, the tests again under AddressSanitizer + UndefinedBehaviorSanitizer, the tests
# that start threads under ThreadSanitizer, and the fuzz targets for a bounded time. It first
# checks that the C++ files are as clang-format writes them (KESTRIN_FORMAT_CHECK=0 leaves
# that out).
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
  times+=("$(printf '%-52s %5d s' "$phase" "$took")")
  phase=""
}

# clang-tidy runs beside the normal build's tests (it only reads the sources and the
# compile commands); its output is shown when it ends.
tidy_pid=""
tidy_log=""

# Whatever command failed, the phase it belongs to is the last line of the run.
on_exit() {
  local status=$?
  if [ -n "$tidy_pid" ]; then
    kill -- -"$tidy_pid" 2>/dev/null || true
  fi
  [ -z "$tidy_log" ] || rm -f "$tidy_log"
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
    tidy_log=$(mktemp)
    tidy_start=$SECONDS
    echo "== clang-tidy (bugprone, performance), beside the tests"
    # A session of its own, so that a failure elsewhere ends it with all its clang-tidys.
    setsid -w tools/tidy.sh build/default >"$tidy_log" 2>&1 &
    tidy_pid=$!
  fi
  # The tsan test preset runs only the tests labelled threads.
  begin "$preset: tests"
  ctest --preset "$preset" -j "$jobs"
  end
  if [ "$preset" = default ]; then
    begin "clang-tidy (bugprone, performance), beside the tests"
    phase_start=$tidy_start
    tidy_status=0
    wait "$tidy_pid" || tidy_status=$?
    tidy_pid=""
    cat "$tidy_log"
    [ "$tidy_status" -eq 0 ] || exit "$tidy_status"
    end
  fi
done

begin "fuzzing (libFuzzer, bounded time)"
tools/fuzz.sh 30
end

echo "== all tests passed in $((SECONDS - run_start)) s"
printf '   %s\n' "${times[@]}"
