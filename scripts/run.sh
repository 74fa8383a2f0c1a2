#!/usr/bin/env bash
# Sets up what is missing, builds the product and runs it on a photograph:
#
#   scripts/run.sh [PHOTO [OUTPUT]]
#
# With an X display the editor opens through the host program on PHOTO: OK writes OUTPUT and keeps
# the setting in OUTPUT.setting (for `oru_host --play`), Cancel writes nothing. Without a display
# PHOTO is converted with the default settings. PHOTO defaults to the sample photograph in the tree;
# OUTPUT to "<photo name>-bw.jpg" (.tif for a TIFF photograph, .png for a PNG one) in the current
# folder. OUTPUT may be .jpg, .jpeg, .tif, .tiff or .png.
set -euo pipefail

usage() { echo "usage: scripts/run.sh [PHOTO [OUTPUT]]   (OUTPUT: .jpg, .jpeg, .tif, .tiff or .png)"; }

for a in "$@"; do
  case $a in
    -h | --help) usage; exit 0 ;;
    -*) echo "run.sh: unknown option $a" >&2; usage >&2; exit 2 ;;
  esac
done
if [ $# -gt 2 ]; then
  echo "run.sh: PHOTO and OUTPUT at most, $# given" >&2
  usage >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
photo=${1:-$root/tests/data/photos/Kite.jpg}
if [ ! -e "$photo" ]; then
  echo "run.sh: $photo: no such photograph" >&2
  exit 1
fi
if [ ! -f "$photo" ]; then
  echo "run.sh: $photo: not a photograph file" >&2
  exit 1
fi
if [ ! -r "$photo" ]; then
  echo "run.sh: $photo: cannot be read" >&2
  exit 1
fi

name=$(basename "$photo")
stem=${name%.*}
ext=${name##*.}
[ "$ext" = "$name" ] && ext=""
case ${ext,,} in
  tif | tiff) default_ext=tif ;;
  png) default_ext=png ;;
  *) default_ext=jpg ;;
esac
output=${2:-$PWD/$stem-bw.$default_ext}
case ${output,,} in
  *.jpg | *.jpeg | *.tif | *.tiff | *.png) ;;
  *) echo "run.sh: $output: OUTPUT must end in .jpg, .jpeg, .tif, .tiff or .png" >&2; usage >&2; exit 2 ;;
esac
if [ -d "$output" ]; then
  echo "run.sh: $output is a folder; name the output file" >&2
  exit 2
fi
# Paths as the build folder's programs see them: absolute, since the run does not change folder.
photo=$(realpath -- "$photo")
output=$(realpath -m -- "$output")
if [ "$photo" = "$output" ] || [ "$photo" -ef "$output" ]; then
  echo "run.sh: OUTPUT is the photograph itself; choose another name so the original stays intact" >&2
  exit 2
fi
if [ ! -d "$(dirname "$output")" ]; then
  echo "run.sh: $(dirname "$output"): no such folder for the output" >&2
  exit 1
fi

bash "$root/scripts/install-deps.sh"

build_dir=$root/build-release
# ccache keyed on paths inside the clone, not where it lies (as scripts/test.sh does).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
build() { cmake --build "$build_dir" -j "${ORU_JOBS:-$(nproc)}" --target "$@"; }

# Whether an X server answers on DISPLAY: through the X tools where installed, else by its socket.
display_answers() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xset >/dev/null; then
    xset q >/dev/null 2>&1
    return
  fi
  if command -v xdpyinfo >/dev/null; then
    xdpyinfo >/dev/null 2>&1
    return
  fi
  local host=${DISPLAY%:*} number=${DISPLAY##*:}
  number=${number%%.*}
  [[ $number =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ]
  else
    timeout 3 bash -c "exec 3<>/dev/tcp/$host/$((6000 + number))" 2>/dev/null
  fi
}

if display_answers; then
  # The host program brings the plug-in and its resources.
  build oru_host
  setting=$output.setting
  # The setting is recorded beside the output and kept only when OK wrote the photograph.
  recorded=$(mktemp "${TMPDIR:-/tmp}/tonvale-setting.XXXXXX")
  trap 'rm -f "$recorded"' EXIT
  echo "run.sh: opening the editor on $photo (OK writes $output, Cancel writes nothing)" >&2
  status=0
  "$build_dir/tools/host/oru_host" --interactive --record "$recorded" "$photo" "$output" >/dev/null || status=$?
  case $status in
    0)
      cp -- "$recorded" "$setting"
      echo "run.sh: wrote $output; the setting is in $setting" >&2
      echo "run.sh: play it back on other photographs with:" >&2
      echo "  $build_dir/tools/host/oru_host --play '$setting' PHOTO OUTPUT" >&2
      ;;
    2)
      echo "run.sh: cancelled; nothing was written" >&2
      exit 2
      ;;
    *)
      echo "run.sh: the host program failed (exit status $status); see the message above" >&2
      exit 1
      ;;
  esac
else
  build convert_file
  echo "run.sh: no X display answers${DISPLAY:+ on $DISPLAY}; converting $photo with the default settings instead of opening the editor" >&2
  "$build_dir/tools/convert_file/convert_file" "$photo" "$output" >/dev/null
  echo "run.sh: wrote $output" >&2
fi
