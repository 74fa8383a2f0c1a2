#!/usr/bin/env bash
# Builds the tests that drive the worker pool in the "tsan" build (ThreadSanitizer) and runs each
# test program once, reporting every race rather than stopping at the first.
#
#   scripts/tsan.sh [TARGET ...]     (default: the thread, memory, imaging and filtering tests)
#
# Each program's output goes to build-tsan/<target>.log; the script ends with the number of
# reports per program, and of those a suppression matched, and fails when any program reported or
# failed. Known reports that are not ours to mend are listed, with the reason, in scripts/tsan.supp.
set -euo pipefail
case "${1:-}" in
  -h | --help)
    echo "usage: scripts/tsan.sh [TARGET ...]   builds the test programs in build-tsan with ThreadSanitizer and runs each once (default: the thread, memory, imaging and filtering tests)"
    exit 0 ;;
esac
for a in "$@"; do
  if [[ $a == -* ]]; then
    echo "tsan.sh: unknown option $a" >&2
    echo "usage: scripts/tsan.sh [TARGET ...]" >&2
    exit 2
  fi
done
cd "$(dirname "$0")/.."

build_dir=${ORU_TSAN_BUILD_DIR:-build-tsan}
jobs=${ORU_JOBS:-2}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(oru_test_sync oru_test_thread oru_test_memorymanager oru_test_imaging
    oru_test_filtering oru_test_imgio oru_test_metadata oru_test_filters)
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=tsan -DORU_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

export LIBGL_ALWAYS_SOFTWARE=1
export EGL_PLATFORM=${EGL_PLATFORM:-surfaceless}
export ORU_TEST_DATA=$PWD/tests/data
export ORU_RESOURCES=$PWD/resources
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1}
TSAN_OPTIONS="$TSAN_OPTIONS:suppressions=$PWD/scripts/tsan.supp:print_suppressions=1"

status=0
for t in "${targets[@]}"; do
  bin=$(find "$build_dir/tests" -type f -name "$t" -perm -u+x | head -n 1)
  log="$build_dir/$t.log"
  result=passed
  "$bin" --gtest_brief=1 >"$log" 2>&1 || result=failed
  reports=$(grep -c "^WARNING: ThreadSanitizer" "$log" || true)
  suppressed=$(sed -n 's/^ThreadSanitizer: Matched \([0-9]*\) suppressions.*/\1/p' "$log" | awk '{n += $1} END {print n + 0}')
  echo "tsan: $t $result, $reports report(s), $suppressed suppressed, see $log"
  if [ "$result" != passed ] || [ "$reports" -gt 0 ]; then status=1; fi
done
exit $status
