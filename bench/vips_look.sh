#!/bin/bash
# The look file to file against the peer look built from libvips operations (bench/vips_look.c),
# alternated in one run: convert_file --state bench/look_state.xml, the same with every stage set
# (bench/look_every_stage.xml) and vips_look on the same 16-bit TIFF, uncompressed output, on all
# processors and on 2 (--threads / VIPS_CONCURRENCY, pinned to processors 0 and 1 with taskset).
# Needs Debian's libvips-dev. Prints each run's wall seconds and peak MB, then the medians and each
# look's time over the libvips look's.
# With BASELINE=OTHER_CONVERT_FILE in the environment, that build's two looks run alternated with them
# ("look0", "every0"), so that a change is timed against the build before it under the same load.
# usage: bench/vips_look.sh CONVERT_FILE IN.tif [ROUNDS]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/vips_look.sh CONVERT_FILE IN.tif [ROUNDS]
Times the look of bench/look_state.xml ("look") and the one that sets every stage,
bench/look_every_stage.xml ("every"), file to file (CONVERT_FILE is build-release/tools/convert_file/convert_file)
against a comparable look built from libvips operations, alternated, ROUNDS times each (default 3), on
all processors and on 2 (pinned to processors 0 and 1). IN.tif is a 16-bit RGB TIFF. Needs Debian's
libvips-dev. Prints each run's wall seconds and peak MB, then the medians and each look's time over
the libvips look's. BASELINE=OTHER_CONVERT_FILE also times that build's looks, alternated with them
("look0", "every0").
USAGE
}
# shellcheck source=bench/convert_args.sh
source "$(dirname "$0")/convert_args.sh"
convert_args "$@"
baseline=${BASELINE:-}
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
    echo "vips_look.sh: $baseline: no such program" >&2
    exit 1
fi
names="look every"
[ -z "$baseline" ] || names="look0 look every0 every"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 "$here/vips_look.c" $(pkg-config --cflags --libs vips) -lm -o "$work/vips_look"
all=$(nproc)
run() { # name threads command...
    local name=$1 threads=$2
    shift 2
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r s kb <"$work/time"
    echo "$name $threads $s $((kb / 1024))"
}
for t in "$all" 2; do
    # The two-processor runs are pinned, so that the other processors' idle time cannot help them.
    pin=()
    if [ "$t" -eq 2 ] && [ "$all" -gt 2 ] && command -v taskset >/dev/null; then
        pin=(taskset -c 0,1)
    fi
    ours() { # suffix program
        run "look$1" "$t" "${pin[@]}" "$2" --threads "$t" --state "$here/look_state.xml" --tiff-compression none "$input" "$work/a.tif"
        run "every$1" "$t" "${pin[@]}" "$2" --threads "$t" --state "$here/look_every_stage.xml" --tiff-compression none "$input" "$work/c.tif"
    }
    for round in $(seq "$rounds"); do
        # The baseline goes first in every other round: neither build always follows the libvips run.
        [ -z "$baseline" ] || [ $((round % 2)) -eq 0 ] || ours 0 "$baseline"
        ours "" "$convert"
        VIPS_CONCURRENCY=$t run vips "$t" "${pin[@]}" "$work/vips_look" "$input" "$work/b.tif"
        [ -z "$baseline" ] || [ $((round % 2)) -eq 1 ] || ours 0 "$baseline"
    done
done | tee "$work/runs"
median() { # name threads -> "seconds peakMB"
    awk -v n="$1" -v t="$2" '$1 == n && $2 == t {print $3, $4}' "$work/runs" | sort -n |
        awk '{s[NR] = $1; m[NR] = $2} END {k = int((NR + 1) / 2); print s[k], m[k]}'
}
echo "median wall s (peak MB), and over the libvips look:"
for t in "$all" 2; do
    read -r vs vm <<<"$(median vips "$t")"
    echo "vips on $t: $vs ($vm)"
    for name in $names; do
        read -r s m <<<"$(median "$name" "$t")"
        awk -v n="$name" -v t="$t" -v s="$s" -v m="$m" -v v="$vs" 'BEGIN {printf "%s on %s: %.2f (%d) %.2fx\n", n, t, s, m, (v > 0 ? s / v : 0)}'
    done
done
