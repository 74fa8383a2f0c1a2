#!/bin/bash
# Runs bench_metadata_io of this build and, with BASELINE=OTHER_BENCH_METADATA_IO, the same program of
# another build (one from before a change) alternated with it, ROUNDS times each (default 3), so
# that both are timed under the same load. Prints each run's lines and the medians of each benchmark.
# usage: bench/metadata_io.sh BENCH_METADATA_IO [ROUNDS]
set -euo pipefail
case "${1:-}" in
  -h | --help | "")
    echo "usage: bench/metadata_io.sh BENCH_METADATA_IO [ROUNDS]"
    echo "  BASELINE=OTHER_BENCH_METADATA_IO times that build's program alternated with it"
    [ -n "${1:-}" ] && exit 0 || exit 2 ;;
esac
program=$1
rounds=${2:-3}
baseline=${BASELINE:-}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((r = 1; r <= rounds; r++)); do
  for which in after before; do
    bin=$program
    if [ "$which" = before ]; then
      [ -n "$baseline" ] || continue
      bin=$baseline
    fi
    # One benchmark a run: the CSV form takes no counter that only some benchmarks have.
    for bm in BM_ReadPhotoMetadata BM_WritePhotoMetadata BM_PlaybackOf200Photographs; do
      "$bin" --benchmark_format=csv --benchmark_filter="^$bm/" 2>/dev/null | grep '^"BM_' | sed "s/^/$which,/" |
        tee -a "$out"
    done
  done
done
echo "medians (real time, ms; per_photo in ms):"
for which in after before; do
  for bm in BM_ReadPhotoMetadata BM_WritePhotoMetadata BM_PlaybackOf200Photographs; do
    values=$(grep "^$which,\"$bm/" "$out" | cut -d, -f4 | sort -g)
    [ -n "$values" ] || continue
    n=$(echo "$values" | wc -l)
    median=$(echo "$values" | sed -n "$(((n + 1) / 2))p")
    extra=""
    if [ "$bm" = BM_PlaybackOf200Photographs ]; then
      per=$(grep "^$which,\"$bm/" "$out" | awk -F, '{print $NF}' | sort -g | sed -n "$(((n + 1) / 2))p")
      extra=" per photo $(awk -v s="$per" 'BEGIN { printf "%.2f", s * 1000 }') ms"
    fi
    echo "  $which $bm $median$extra"
  done
done
