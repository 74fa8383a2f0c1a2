#!/usr/bin/env bash
# Writes the pictures people look at before a change of the look lands: scripts/screenshots.sh OUTDIR.
# Builds what it needs in the build folder (ORU_BUILD_DIR, default build-ci) and draws under a
# virtual X server when no display is set.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ]; then
  echo "usage: scripts/screenshots.sh OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)

build_dir=${ORU_BUILD_DIR:-build-ci}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=ci -DORU_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build_dir" -j "${ORU_JOBS:-3}" --target oru_widget_gallery

xvfb_pid=""
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 1
fi
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

export LIBGL_ALWAYS_SOFTWARE=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}

# Every widget of the library in its states, at both densities.
"$build_dir/tools/widget_gallery/oru_widget_gallery" --output "$out/widget_gallery.png"
"$build_dir/tools/widget_gallery/oru_widget_gallery" --scale 2 --output "$out/widget_gallery@2x.png"
