#!/bin/bash
# The editor's slider change on a busy machine: bench_editor quiet and beside 15 busy loops of normal
# priority in the same session (bench/busy_loops.sh), alternated. The GUI thread staying ahead of
# the pool's workers keeps the change's 95th percentile near its quiet figure.
# usage: bench/busy_editor.sh BENCH_EDITOR [ROUNDS]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/busy_editor.sh BENCH_EDITOR [ROUNDS]
Runs BENCH_EDITOR (build-release/bench/bench_editor) quiet and beside 15 busy loops of normal priority
(LOADS="0 15" by default), alternated, ROUNDS times each (default 5), under Xvfb when no display is
set. Prints each run's slider change median and 95th percentile in milliseconds with the machine's
load average, then per load the medians of both and the 95th percentile over its quiet figure.
USAGE
}
case "${1:-}" in
    -h | --help) usage; exit 0 ;;
esac
if [ $# -lt 1 ] || [ $# -gt 2 ] || [[ $1 == -* ]] || { [ $# -eq 2 ] && ! [[ $2 =~ ^[1-9][0-9]*$ ]]; }; then
    [[ ${1:-} == -* ]] && echo "busy_editor.sh: unknown option $1" >&2
    usage >&2
    exit 2
fi
if [ ! -x "$1" ]; then
    echo "busy_editor.sh: $1: no such program" >&2
    exit 1
fi
bench=$1 rounds=${2:-5}
loads=${LOADS:-0 15}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x=()
[ -n "${DISPLAY:-}" ] || x=(xvfb-run -a -s "-screen 0 1920x1200x24")
for round in $(seq "$rounds"); do
    order=$loads
    # Neither load always runs first.
    [ $((round % 2)) -eq 1 ] || order=$(echo "$loads" | tr ' ' '\n' | tac | tr '\n' ' ')
    for load in $order; do
        "$here/busy_loops.sh" "$load" "${x[@]}" "$bench" >"$work/out" 2>/dev/null || {
            echo "busy_editor.sh: $bench failed beside $load busy loops" >&2
            exit 1
        }
        line=$(grep -m1 '^slider_change_ms median' "$work/out")
        read -r median p95 <<<"$(echo "$line" | awk '{print $3, $5}')"
        echo "slider $load $median $p95 load average $(cut -d' ' -f1-3 /proc/loadavg)"
    done
done | tee "$work/runs"
median() { # load column -> value
    awk -v l="$1" -v c="$2" '$2 == l {print $c}' "$work/runs" | sort -n | awk '{s[NR] = $1} END {print s[int((NR + 1) / 2)]}'
}
echo "median slider change ms on $(nproc) processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')):"
quiet=""
for load in $loads; do
    m=$(median "$load" 3)
    p=$(median "$load" 4)
    [ -n "$quiet" ] || quiet=$p
    awk -v n="$load" -v m="$m" -v p="$p" -v q="$quiet" \
        'BEGIN {printf "%2d busy loops: median %.1f, p95 %.1f (%.2f of the quiet p95)\n", n, m, p, (q > 0 ? p / q : 0)}'
done
