#!/bin/bash
# What each stage of the look adds to the default conversion, file to file: convert_file with the
# default settings and then with one stage set at a time, alternated, ROUNDS times each, on all
# processors and on 2 (pinned to processors 0 and 1 with taskset). Prints each run's wall and CPU
# seconds, then per stage the median wall time, what it adds over the default's median and that as
# a share of it, and the median CPU seconds (user + system).
# usage: bench/stage_costs.sh CONVERT_FILE IN.tif [ROUNDS]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/stage_costs.sh CONVERT_FILE IN.tif [ROUNDS]
Times the default conversion of IN.tif file to file (CONVERT_FILE is
build-release/tools/convert_file/convert_file) and the same with one stage set at a time
(adaptiveBrightness -20, adaptiveWP 20, medStructure 35, colorFilterStrength 70, softContrast 45),
alternated, ROUNDS times each (default 3), on all processors and on 2 (pinned to processors 0 and 1).
Prints the runs, then per stage its median wall seconds, what it adds to the default's and the median
CPU seconds. ORU_SIMD=avx2|avx512|scalar in the environment picks the vector path.
USAGE
}
# shellcheck source=bench/convert_args.sh
source "$(dirname "$0")/convert_args.sh"
convert_args "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stages="default adaptiveBrightness=-20 adaptiveWP=20 medStructure=35 colorFilterStrength=70 softContrast=45"
for stage in $stages; do
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<configuration><filter name="VarnelFilter">'
        [ "$stage" = default ] ||
            echo "<parameter name=\"${stage%=*}\" value=\"${stage#*=}\" valueType=\"float\"/>"
        echo '</filter></configuration>'
    } >"$work/${stage%=*}.xml"
done
all=$(nproc)
for t in "$all" 2; do
    pin=()
    if [ "$t" -eq 2 ] && [ "$all" -gt 2 ] && command -v taskset >/dev/null; then
        pin=(taskset -c "0,1")
    fi
    for _ in $(seq "$rounds"); do
        for stage in $stages; do
            name=${stage%=*}
            /usr/bin/time -f "%e %U %S" -o "$work/time" "${pin[@]}" "$convert" --threads "$t" \
                --state "$work/$name.xml" --tiff-compression none "$input" "$work/out.tif" >/dev/null 2>&1
            read -r wall user sys <"$work/time"
            echo "$name $t $wall $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')"
        done
    done
done | tee "$work/runs"
median() { # name threads column -> the median of that column
    awk -v n="$1" -v t="$2" -v c="$3" '$1 == n && $2 == t {print $c}' "$work/runs" | sort -n |
        awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}
echo "median wall s, added to the default's, median CPU s:"
for t in "$all" 2; do
    base=$(median default "$t" 3)
    for stage in $stages; do
        name=${stage%=*}
        awk -v n="$name" -v t="$t" -v s="$(median "$name" "$t" 3)" -v b="$base" -v c="$(median "$name" "$t" 4)" \
            'BEGIN {printf "%s on %s: %.2f s, %+.2f s (%+.0f %%), CPU %.2f s\n", n, t, s, s - b, (b > 0 ? 100 * (s - b) / b : 0), c}'
    done
done
