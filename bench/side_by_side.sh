#!/bin/bash
# Playbacks side by side as one user under one process limit, as a batch (xargs -P 8) runs them: how
# many write, and how the others end. Each round is a fresh user of its own (the kernel counts the
# limit over every thread of the user on the machine and ignores it for root), so the rounds do not
# count each other. Needs root.
# usage: bench/side_by_side.sh HOST PHOTO N LIMITS [ROUNDS]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/side_by_side.sh HOST PHOTO N LIMITS [ROUNDS]
Runs N playbacks of HOST (build/tools/host/oru_host) on PHOTO at once, as one user under ulimit -u
LIMIT, for each LIMIT of the list LIMITS ("24 40 64 96"), ROUNDS times (default 3). Each run has its
own settings folder and a bound of 300 s. Prints per limit how many wrote their output with its
metadata (EXIF and XMP), how long the slowest took, and the first line each failure wrote. Leak
checking of a sanitizer build stays as the environment sets it (ASAN_OPTIONS).
Environment: RUNNER=path of oru_script_runner runs script runners instead, each saving PHOTOS (default
20) copies of PHOTO; BUSY=K runs K busy loops beside them for the whole run; CPUS=list (taskset's) keeps
the programs and the loops on those processors; NICE=n runs the programs at nice n. Every hang (the
bound's kill) is counted and named.
USAGE
}
case "${1:-}" in
    -h | --help) usage; exit 0 ;;
esac
if [ $# -lt 4 ] || ! [[ $3 =~ ^[0-9]+$ ]] || [ "$(id -u)" != 0 ]; then
    [ "$(id -u)" != 0 ] && [ $# -ge 4 ] && echo "side_by_side.sh: needs root (a user of its own per round)" >&2
    usage >&2
    exit 2
fi
host=$(realpath "$1")
photo=$(realpath "$2")
n=$3
limits=$4
rounds=${5:-3}
runner=${RUNNER:+$(realpath "$RUNNER")}
photos=${PHOTOS:-20}
pin=()
[ -z "${CPUS:-}" ] || pin=(taskset -c "$CPUS")
work=$(mktemp -d /tmp/oru_side_by_side_XXXXXX)
chmod 0755 "$work"
loops=()
cleanup() {
    [ ${#loops[@]} = 0 ] || kill "${loops[@]}" 2>/dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq "${BUSY:-0}"); do
    "${pin[@]}" sh -c 'while :; do :; done' &
    loops+=($!)
done
[ -z "$runner" ] || per=$photos
# Free of /etc/passwd and of any person's or service's uid.
base=$((3500000000 + ($$ % 100000) * 100))
user=0
settings() {
    mkdir -p "$1/Ferrow/Oru Collection" "$1/Ferrow/Tonvale 2"
    printf '%s' '<configuration><group name="Instrumentation"><key name="ShowInstrumentationScreen" type="bool" value="0"/></group><group name="Checkforupdate"><key name="IsEnabled" type="bool" value="0"/></group></configuration>' \
        >"$1/Ferrow/Oru Collection/OruCollection.cfg"
    printf '%s' '<configuration><group name="AfterOKClick Settings"><key name="action_after_ok" type="string" value="FILTER_TO_CURRENT_LAYER"/></group><group name="Sticky UI States"><key name="ShowWarningESCClose" type="bool" value="0"/></group></configuration>' \
        >"$1/Ferrow/Tonvale 2/Tonvale2.cfg"
}
for limit in $limits; do
    wrote=0
    total=0
    slowest=0
    : >"$work/failures"
    for round in $(seq "$rounds"); do
        uid=$((base + user))
        user=$((user + 1))
        pids=()
        for i in $(seq "$n"); do
            home=$work/$limit-$round-$i
            mkdir -p "$home"
            settings "$home"
            chown -R "$uid:$uid" "$home"
            command=("$host" "$photo" "$home/out.jpg")
            if [ -n "$runner" ]; then
                command=("$runner" "$home/script.txt")
                : >"$home/script.txt"
                for p in $(seq "$photos"); do
                    command+=("$photo")
                    printf 'SELECTIMAGE(%s)\nWAITFORFINISH(240)\nSAVEFILEAS("%s")\n' "$p" "$home/out$p.jpg" >>"$home/script.txt"
                done
                echo 'QUIT()' >>"$home/script.txt"
                chown "$uid:$uid" "$home/script.txt"
            fi
            (
                start=$(date +%s.%N)
                status=0
                # Only the program runs as the user: the bound's own process is not counted.
                timeout -s KILL 300 "${pin[@]}" nice -n "${NICE:-0}" prlimit --nproc="$limit:$limit" -- \
                    setpriv --reuid="$uid" --regid="$uid" --clear-groups -- \
                    env XDG_DATA_HOME="$home" XDG_CONFIG_HOME="$home" TMPDIR="$home" LIBGL_ALWAYS_SOFTWARE=1 \
                    "${command[@]}" 2>"$home/err.txt" >/dev/null || status=$?
                echo "$status $(echo "$(date +%s.%N) - $start" | bc)" >"$home/result"
            ) &
            pids+=($!)
        done
        wait "${pids[@]}"
        for i in $(seq "$n"); do
            home=$work/$limit-$round-$i
            read -r status seconds <"$home/result"
            slowest=$(echo "if ($seconds > $slowest) $seconds else $slowest" | bc)
            outputs=("$home/out.jpg")
            [ -z "$runner" ] || outputs=("$home"/out*.jpg)
            [ -z "$runner" ] || [ -e "${outputs[0]}" ] || outputs=()
            total=$((total + ${per:-1}))
            for out in "${outputs[@]}"; do
                if [ -f "$out" ] && grep -qa 'Exif' "$out" && grep -qa 'http://ns.adobe.com/xap/1.0/' "$out"; then
                    wrote=$((wrote + 1))
                fi
            done
            if [ "$status" = 137 ]; then
                echo "  hung (killed at 300 s)" >>"$work/failures"
            elif [ "$status" != 0 ]; then
                echo "  exit $status: $(grep -v '^$' "$home/err.txt" | tail -n 1 | cut -c1-400 | tr '\n' ' ')" >>"$work/failures"
            fi
        done
        [ -n "${KEEP:-}" ] || rm -rf "$work/$limit-$round-"*
    done
    printf '%s side by side under ulimit -u %s: %s of %s written, the slowest in %.1f s\n' "$n" "$limit" "$wrote" "$total" "$slowest"
    sort "$work/failures" | uniq -c | sort -rn
done
