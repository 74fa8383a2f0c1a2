# shellcheck shell=bash
# Sourced by the benchmarks that take CONVERT_FILE IN.tif [ROUNDS]. convert_args "$@" answers -h and
# --help with the caller's usage function, refuses any other wrong command line (usage on standard
# error, status 2; a missing program or photograph, status 1) and sets convert, input and rounds.
convert_args() {
    local name
    name=$(basename "$0")
    case "${1:-}" in
        -h | --help) usage; exit 0 ;;
    esac
    if [ $# -lt 2 ] || [ $# -gt 3 ] || [[ $1 == -* ]] || { [ $# -eq 3 ] && ! [[ $3 =~ ^[1-9][0-9]*$ ]]; }; then
        local a
        for a in "$@"; do
            if [[ $a == -* ]]; then echo "$name: unknown option $a" >&2; break; fi
        done
        usage >&2
        exit 2
    fi
    if [ ! -x "$1" ]; then
        echo "$name: $1: no such program" >&2
        exit 1
    fi
    if [ ! -f "$2" ]; then
        echo "$name: $2: no such photograph" >&2
        exit 1
    fi
    # shellcheck disable=SC2034 # read by the caller
    convert=$1 input=$2 rounds=${3:-3}
}
