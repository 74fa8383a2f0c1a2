#!/bin/bash
# The look file to file (bench/look_state.xml) against the libvips look (bench/vips_look.c) on a busy
# machine: quiet and beside 15 and 30 busy loops of normal priority in the same session
# (bench/busy_loops.sh), alternated, on all processors. A fair share keeps our time over libvips's
# near the quiet ratio however busy the machine is.
# usage: bench/busy_look.sh CONVERT_FILE IN.tif [ROUNDS]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/busy_look.sh CONVERT_FILE IN.tif [ROUNDS]
Times the look of bench/look_state.xml file to file (CONVERT_FILE is
build-release/tools/convert_file/convert_file) and the comparable libvips look on the same 16-bit
RGB TIFF, quiet and beside 15 and 30 busy loops of normal priority (LOADS="0 15 30" by default),
alternated, ROUNDS times each (default 5). Needs Debian's libvips-dev. Prints each run's wall seconds
and the machine's load average, then per load the medians, our time over libvips's and that ratio
over the quiet one.
USAGE
}
# shellcheck source=bench/convert_args.sh
source "$(dirname "$0")/convert_args.sh"
[ $# -ne 2 ] || set -- "$@" 5
convert_args "$@"
loads=${LOADS:-0 15 30}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 "$here/vips_look.c" $(pkg-config --cflags --libs vips) -lm -o "$work/vips_look"
run() { # name load command...
    local name=$1 load=$2
    shift 2
    "$here/busy_loops.sh" "$load" /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>&1
    echo "$name $load $(cat "$work/time") load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
ours() { run look "$1" "$convert" --state "$here/look_state.xml" --tiff-compression none "$input" "$work/a.tif"; }
theirs() { run vips "$1" "$work/vips_look" "$input" "$work/b.tif"; }
for round in $(seq "$rounds"); do
    for load in $loads; do
        # Neither look always runs first.
        if [ $((round % 2)) -eq 1 ]; then ours "$load"; theirs "$load"; else theirs "$load"; ours "$load"; fi
    done
done | tee "$work/runs"
median() { # name load -> seconds
    awk -v n="$1" -v l="$2" '$1 == n && $2 == l {print $3}' "$work/runs" | sort -n | awk '{s[NR] = $1} END {print s[int((NR + 1) / 2)]}'
}
echo "median wall s on $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')):"
quiet=""
for load in $loads; do
    l=$(median look "$load")
    v=$(median vips "$load")
    r=$(awk -v l="$l" -v v="$v" 'BEGIN {printf "%.2f", (v > 0 ? l / v : 0)}')
    [ -n "$quiet" ] || quiet=$r
    awk -v n="$load" -v l="$l" -v v="$v" -v r="$r" -v q="$quiet" \
        'BEGIN {printf "%2d busy loops: look %.2f, vips %.2f, over vips %.2fx (%.2f of the quiet ratio)\n", n, l, v, r, (q > 0 ? r / q : 0)}'
done
