#!/bin/bash
# Runs a command beside N busy loops of normal priority in the same session (a machine busy with
# other work: an export, a compile, another tool's batch), then stops the loops. The exit status is
# the command's.
# usage: bench/busy_loops.sh N COMMAND [ARG...]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/busy_loops.sh N COMMAND [ARG...]
Starts N busy loops (sh -c 'while :; do :; done') at normal priority in this session, runs COMMAND
beside them and stops them when it ends; N may be 0. The exit status is COMMAND's.
USAGE
}
case "${1:-}" in
    -h | --help) usage; exit 0 ;;
esac
if [ $# -lt 2 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    [[ ${1:-} == -* ]] && echo "busy_loops.sh: unknown option $1" >&2
    usage >&2
    exit 2
fi
n=$1
shift
loops=()
stop() {
    [ ${#loops[@]} -eq 0 ] || kill "${loops[@]}" 2>/dev/null || true
    [ ${#loops[@]} -eq 0 ] || wait "${loops[@]}" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq "$n"); do
    sh -c 'while :; do :; done' &
    loops+=($!)
done
status=0
"$@" || status=$?
exit "$status"
