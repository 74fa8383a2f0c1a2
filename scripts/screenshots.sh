#!/usr/bin/env bash
# Writes the pictures people look at before a change of the look lands: scripts/screenshots.sh OUTDIR.
# The widget gallery at both densities, then the editor on the sample photograph in each of its main
# states, one PNG per state (editor.png, section-<name>.png, presets.png, history.png,
# control-point.png, options.png, help-bubble.png). Builds what it needs in the build folder
# (ORU_BUILD_DIR, default build-ci) and draws under a virtual X server when no display is set. Every
# editor run keeps its settings in a fresh temporary folder with the update check off, so nothing
# reaches the network. The editor's own window draws at one density only.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: scripts/screenshots.sh OUTDIR
Writes PNG pictures of the widget gallery (both densities) and of the editor on the sample photograph
in its main states into OUTDIR (created when missing). Builds what it needs in ORU_BUILD_DIR (default
build-ci) and draws under a virtual X server when no display is set.
USAGE
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
if [ $# -ne 1 ] || [[ $1 == -* ]]; then
  for a in "$@"; do
    if [[ $a == -* ]]; then echo "screenshots.sh: unknown option $a" >&2; break; fi
  done
  if [ $# -ne 1 ]; then echo "screenshots.sh: one OUTDIR is needed, $# given" >&2; fi
  usage >&2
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
cmake --build "$build_dir" -j "${ORU_JOBS:-3}" --target oru_widget_gallery oru_varnel_shot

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

# The editor in its main states on the sample photograph. The side-panel sections get a taller
# window so that an open section shows whole.
photo=tests/data/photos/Kite.jpg
shot="$build_dir/tools/varnel_shot/oru_varnel_shot"
failed=0
run_shot() {
  local state=$1 size=$2
  if ! "$shot" "$photo" --state "$state" --size "$size" --output "$out/$state.png"; then
    echo "screenshots: $state failed" >&2
    failed=1
  fi
}
run_shot editor 1280x800
for section in global selective color-filter film-types finishing; do
  run_shot "section-$section" 1280x1000
done
for state in presets history control-point options help-bubble instant-help; do
  run_shot "$state" 1280x800
done
exit $failed
