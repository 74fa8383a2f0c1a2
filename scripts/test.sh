#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: installs the dependencies, configures the
# sanitizer ("ci") build, builds it and runs ctest.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/test.sh
Installs the dependencies, builds the sanitizer ("ci") configuration with the benchmarks and runs every test with ctest
(GUI and GL tests under Xvfb when no display is set). It takes no arguments; the environment sets:
  ORU_BUILD_DIR          build folder (default build-ci)
  ORU_JOBS               parallel build jobs (default: all processors)
  ORU_TEST_PER_PROGRAM   ON (default): each test program runs in shards of about 25 tests;
                         OFF: one process per test, slower, with a result per test
  ASAN_OPTIONS           sanitizer options (default: halt on error, leak check)
USAGE
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
if [ $# -gt 0 ]; then
  echo "test.sh: unexpected argument $1" >&2
  usage >&2
  exit 2
fi
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${ORU_BUILD_DIR:-build-ci}
jobs=${ORU_JOBS:-$(nproc)}

# ccache keyed on paths inside the clone, not where it lies: a fresh clone in another folder hits
# the cache that an earlier one filled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Each test program runs in GoogleTest shards of about 25 tests (cmake/Oru.cmake): far fewer process
# start-ups than one per test. ORU_TEST_PER_PROGRAM=OFF runs one process per test, a result per test.
# The benchmarks are built too (not run): a benchmark that no longer compiles fails here, not in the
# Release build of whoever builds it next.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=ci -DORU_BUILD_BENCH=ON \
  -DORU_TEST_PER_PROGRAM="${ORU_TEST_PER_PROGRAM:-ON}" >/dev/null
cmake --build "$build_dir" -j "$jobs"

# GUI and GL tests draw into real windows on a virtual X server. Xvfb picks a free display itself and
# says its number once it accepts connections, however busy the machine; -noreset: a server that
# reset as its last client left would close the connection of a test that came just then.
xvfb_pid=""
xvfb_dir=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_dir" ] && rm -rf "$xvfb_dir"
  true
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  xvfb_dir=$(mktemp -d "${TMPDIR:-/tmp}/oru-ci-x.XXXXXX")
  mkfifo "$xvfb_dir/display"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$xvfb_dir/display" >"$xvfb_dir/log" 2>&1 &
  xvfb_pid=$!
  number=""
  read -r -t 120 number <"$xvfb_dir/display" || true
  if [ -z "$number" ]; then
    echo "test.sh: Xvfb did not start:" >&2
    cat "$xvfb_dir/log" >&2
    exit 1
  fi
  export DISPLAY=":$number"
fi

export LIBGL_ALWAYS_SOFTWARE=1
# intercept_tls_get_addr=0: this toolchain's leak checker guesses the bounds of a thread's dynamic TLS
# block from a header that newer C libraries no longer write; for a block that happens to start 16
# bytes into a page (the GL driver's, in the GL tests) the guess is garbage and the checker crashes at
# exit. Without the interception those blocks are scanned as the heap blocks they are.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 600
