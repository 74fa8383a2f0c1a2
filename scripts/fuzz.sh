#!/usr/bin/env bash
# Builds every fuzz target with clang in the "fuzz" build (all libraries instrumented for the
# fuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for SECONDS
# (default 60), seeded with small files made here: every TIFF, PNG and JPEG variant the three
# libraries write, copies carrying IPTC and XMP, and the regression files already kept.
#
#   scripts/fuzz.sh [SECONDS]
#
# Corpora grow in build-fuzz/corpus/<target>/ from run to run. A crash leaves its input in
# build-fuzz/findings/<target>/; once mended, copy it to tests/data/imgio/regressions/ (image
# files), tests/data/imgio/regressions/metadata/ (metadata blocks) or tests/data/settings/corpus/
# (settings, preset and filter-state texts), where the normal tests replay it; an X property value
# that fuzz_x_properties finds joins the cases of tests/eos/XPropertyChecks_test.cpp, a finding of the
# selection property parsers a case of tests/platform/x11/SelectionProperty_test.cpp.
set -euo pipefail

case "${1:-}" in
  -h | --help)
    echo "usage: scripts/fuzz.sh [SECONDS]   builds the fuzz targets with clang in build-fuzz and runs each SECONDS (default 60)"
    exit 0 ;;
esac
if [ $# -gt 1 ] || { [ $# -eq 1 ] && ! [[ $1 =~ ^[1-9][0-9]*$ ]]; }; then
  if [[ $1 == -* ]]; then echo "fuzz.sh: unknown option $1" >&2; else echo "fuzz.sh: SECONDS must be one whole number above 0, not: $*" >&2; fi
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
cd "$(dirname "$0")/.."

seconds=${1:-60}
build_dir=${ORU_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${ORU_JOBS:-3}

need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "fuzz: installing ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

targets=(fuzz_image_loaders fuzz_image_whole_load fuzz_metadata_parser fuzz_xmp_packet fuzz_xmp_answer fuzz_xmp_fields fuzz_exif_directories
  fuzz_xml_document fuzz_x_properties fuzz_settings_file fuzz_preset_file fuzz_filter_state fuzz_catalogue
  fuzz_style_sheet fuzz_selection_property)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=fuzz -DORU_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}" fuzz_make_seeds fuzz_make_answer_seeds oru_xmp_helper

seeds="$build_dir/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
"$build_dir/tests/imgio_fuzz/fuzz_make_seeds" "$seeds"
if command -v exiftool >/dev/null; then
  # IPTC and XMP beside the EXIF, maker note and ICC profile the seed maker wrote.
  for f in "$seeds"/jpeg-ycc-baseline-sub2.jpg "$seeds"/tiff-rgb8-none-strips.tif "$seeds"/png-type2-8-chunks.png; do
    [ -f "$f" ] || continue
    out="${f%.*}-iptc-xmp.${f##*.}"
    exiftool -q -q -o "$out" -IPTC:Keywords=sky -IPTC:Keywords=sea -IPTC:City=Town -XMP:Rating=4 \
      -XMP:Subject=sky -XMP-dc:Creator=Someone "$f" || true
  done
  # A description past one segment: exiftool writes it as extended XMP, whose parts the JPEG reader joins.
  f="$seeds"/jpeg-ycc-baseline-sub2.jpg
  if [ -f "$f" ]; then
    exiftool -m -q -q -o "${f%.*}-extended-xmp.jpg" -XMP:Rating=4 \
      -XMP-dc:Description="$(head -c 70000 /dev/zero | tr '\0' d)" "$f" || true
  fi
fi
cp tests/data/imgio/regressions/*.* "$seeds"/ 2>/dev/null || true
xmp_seeds="$build_dir/seeds-xmp"
rm -rf "$xmp_seeds"
mkdir -p "$xmp_seeds"
cp "$seeds"/xmp-*.xml "$xmp_seeds"/
# The helper's own answers to the XMP seeds, made as the programs get them (its command line, one
# socket both ways); one that gives none stops the run rather than seed the fuzzer with nothing.
answer_seeds="$build_dir/seeds-xmp-answer"
rm -rf "$answer_seeds"
mkdir -p "$answer_seeds"
"$build_dir/tests/imgio_fuzz/fuzz_make_answer_seeds" "$build_dir/plugin/oru_xmp_helper" "$answer_seeds" "$xmp_seeds"/*
# The catalogues cut into pieces of a few entries: whole catalogues are too large to mutate quickly.
po_seeds="$build_dir/seeds-catalogue"
rm -rf "$po_seeds"
mkdir -p "$po_seeds"
for f in resources/lng/*.po; do
  awk -v out="$po_seeds/$(basename "$f" .po)" 'BEGIN { RS = ""; ORS = "\n\n" }
    { print > (out "-" int((NR - 1) / 8) ".po") }' "$f"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
status=0
for t in "${targets[@]}"; do
  bin=$(find "$build_dir/tests" -type f -name "$t" -perm -u+x | head -n 1)
  corpus="$build_dir/corpus/$t"
  findings="$build_dir/findings/$t"
  mkdir -p "$corpus" "$findings"
  max_len=()
  run=()
  limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024)
  case "$t" in
    # The X property parsers start from nothing: their input is a few fields and bytes.
    fuzz_xml_document | fuzz_x_properties | fuzz_selection_property) seed_dirs=() ;;
    # The settings, preset and filter-state readers start from the small corpus kept in the tree.
    fuzz_settings_file | fuzz_preset_file | fuzz_filter_state) seed_dirs=(tests/data/settings/corpus) ;;
    # The product's own catalogues and style files.
    fuzz_catalogue) seed_dirs=("$po_seeds"); max_len=(-max_len=4096) ;;
    # The style reader takes a file: rewriting it each run is far cheaper in memory than on disk.
    fuzz_style_sheet)
      seed_dirs=(resources/style)
      max_len=(-max_len=4096)
      [ -d /dev/shm ] && run=(env TMPDIR=/dev/shm) ;;
    # XMP packets: deep and wide ones only show their cost at megabytes.
    fuzz_xmp_packet) seed_dirs=("$seeds"); max_len=(-max_len=4000000 -dict=tests/imgio_fuzz/xmp.dict) ;;
    # The XMP helper's answers to the XMP seeds, as the caller's decoder receives them: the longest holds a
    # list cut at its nodes.
    fuzz_xmp_answer) seed_dirs=("$answer_seeds"); max_len=(-max_len=2500000) ;;
    fuzz_xmp_fields) seed_dirs=("$seeds"); max_len=(-max_len=4000000 -dict=tests/imgio_fuzz/xmp.dict) ;;
    # Directories of thousands of entries sharing large values take inputs of a few MB.
    fuzz_exif_directories) seed_dirs=("$seeds"); max_len=(-max_len=4000000 -dict=tests/imgio_fuzz/tiff.dict) ;;
    *) seed_dirs=("$seeds") ;;
  esac
  echo "fuzz: $t for ${seconds}s"
  if ! "${run[@]}" "$bin" "$corpus" "${seed_dirs[@]}" "${max_len[@]}" -max_total_time="$seconds" "${limits[@]}" \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$build_dir/$t.log" 2>&1; then
    echo "fuzz: $t found a problem, see $build_dir/$t.log and $findings/"
    status=1
  fi
  grep -E "^stat::(number_of_executed_units|new_units_added)|cov:" "$build_dir/$t.log" | tail -n 3 || true
done
exit $status
