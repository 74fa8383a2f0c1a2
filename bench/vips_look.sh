#!/bin/bash
# The look file to file against the peer look built from libvips operations (bench/vips_look.c),
# alternated in one run: convert_file --state bench/look_state.xml and vips_look on the same 16-bit
# TIFF, uncompressed output, on all processors and on 2 (--threads / VIPS_CONCURRENCY).
# Needs Debian's libvips-dev. Prints each run's wall seconds and peak MB, then the medians.
# usage: bench/vips_look.sh CONVERT_FILE IN.tif [ROUNDS]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/vips_look.sh CONVERT_FILE IN.tif [ROUNDS]
Times the look of bench/look_state.xml file to file (CONVERT_FILE is build-release/tools/convert_file/convert_file)
against a comparable look built from libvips operations, alternated, ROUNDS times each (default 3), on
all processors and on 2. IN.tif is a 16-bit RGB TIFF. Needs Debian's libvips-dev. Prints each run's
wall seconds and peak MB, then the medians.
USAGE
}
case "${1:-}" in
    -h | --help) usage; exit 0 ;;
esac
if [ $# -lt 2 ] || [ $# -gt 3 ] || [[ $1 == -* ]] || { [ $# -eq 3 ] && ! [[ $3 =~ ^[1-9][0-9]*$ ]]; }; then
    usage >&2
    exit 2
fi
if [ ! -x "$1" ]; then
    echo "vips_look.sh: $1: no such program" >&2
    exit 1
fi
if [ ! -f "$2" ]; then
    echo "vips_look.sh: $2: no such photograph" >&2
    exit 1
fi
convert=$1 input=$2 rounds=${3:-3}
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
    for _ in $(seq "$rounds"); do
        run look "$t" "$convert" --threads "$t" --state "$here/look_state.xml" --tiff-compression none "$input" "$work/a.tif"
        VIPS_CONCURRENCY=$t run vips "$t" "$work/vips_look" "$input" "$work/b.tif"
    done
done | tee "$work/runs"
echo "median wall s (peak MB):"
for t in "$all" 2; do
    for name in look vips; do
        awk -v n="$name" -v t="$t" '$1 == n && $2 == t {print $3, $4}' "$work/runs" | sort -n |
            awk -v n="$name" -v t="$t" '{s[NR] = $1; m[NR] = $2} END {k = int((NR + 1) / 2); printf "%s on %s: %.2f (%d)\n", n, t, s[k], m[k]}'
    done
done
