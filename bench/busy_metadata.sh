#!/bin/bash
# A photo manager's heavy TIFF (8,000 keywords, 3,000 History events, a 900 KB description, develop
# settings and some hundred other tags) converted to JPEG and TIFF quiet and beside busy loops of
# normal priority (bench/busy_loops.sh): whether each output keeps the whole of what the quiet run
# keeps, and what the run cost. A busy machine slows the XMP helper; it must never cost metadata.
# usage: bench/busy_metadata.sh CONVERT_FILE PHOTO [ROUNDS]
set -euo pipefail
usage() {
    cat <<'USAGE'
usage: bench/busy_metadata.sh CONVERT_FILE PHOTO [ROUNDS]
Makes a photo manager's TIFF from PHOTO (a JPEG or TIFF, e.g. tests/data/photos/Kite.jpg) with
exiftool: 8,000 keywords, 3,000 History events, a 900 KB description, develop settings and the
photograph's EXIF copied into XMP. Converts it with CONVERT_FILE (build-release/tools/convert_file/
convert_file) into JPEG and TIFF quiet and beside 24 busy loops (LOADS="0 24" by default), ROUNDS
times each (default 3). Prints each run's wall and processor seconds (the program and its XMP
helpers), whether its metadata listing is the quiet run's and any note; then per load and format
how many outputs kept all of it.
USAGE
}
# shellcheck source=bench/convert_args.sh
source "$(dirname "$0")/convert_args.sh"
convert_args "$@"
loads=${LOADS:-0 24}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

heavy=$work/heavy.tif
"$convert" "$input" "$heavy" >/dev/null 2>&1
awk 'BEGIN { srand(1); split("kite bird firth wind sky hill loch grey cloud feather wing glide", w, " ")
             for (s = ""; length(s) < 900 * 1024;) s = s w[int(rand() * 12) + 1] " "
             printf "%s", substr(s, 1, 900 * 1024) }' >"$work/description.txt"
{
    echo "-m"
    echo "-overwrite_original"
    for i in $(seq 8000); do echo "-XMP-dc:Subject+=keyword number $i"; done
    for i in $(seq 3000); do
        printf -- '-XMP-xmpMM:History+={Action=saved,InstanceID=xmp.iid:%08d-0123-4567-89ab,' "$i"
        printf 'When=2024:05:01 10:%02d:00,SoftwareAgent=Photo Manager 7.1 (Linux),Changed=/metadata}\n' $((i % 60))
    done
    echo "-XMP-dc:Description<=$work/description.txt"
    echo "-XMP-dc:Title=Kite over the firth"
    echo "-XMP-dc:Creator=R. S."
    echo "-XMP-dc:Rights=(c) R. S."
    echo "-XMP-xmp:Rating=4"
    echo "-XMP-xmp:Label=Red"
    echo "-XMP-photoshop:City=Kyle"
    echo "-IPTC:Keywords=kite"
    echo "-IPTC:City=Kyle"
    for t in By-line=R.S. Caption-Abstract=Kite CopyrightNotice=R.S. Credit=R.S. Source=own Headline=Kite \
        Province-State=Highland Country-PrimaryLocationName=Scotland Sub-location=Harbour Category=NAT \
        SupplementalCategories=birds Writer-Editor=R.S. OriginalTransmissionReference=ref-1 Urgency=5; do
        echo "-IPTC:$t"
    done
    for t in photoshop:AuthorsPosition=Photographer photoshop:CaptionWriter=R.S. photoshop:Credit=R.S. \
        photoshop:Instructions=none photoshop:Source=own photoshop:State=Highland photoshop:Country=Scotland \
        xmpRights:Marked=True xmpRights:UsageTerms=reserved xmpRights:WebStatement=http://example.org/r \
        iptcCore:CountryCode=GB iptcCore:IntellectualGenre=nature iptcCore:Location=Harbour \
        iptcCore:CreatorCity=Kyle iptcCore:CreatorCountry=Scotland iptcCore:CreatorWorkEmail=rs@example.org \
        iptcExt:PersonInImage=Nobody iptcExt:Event=Migration xmp:CreatorTool=PhotoManager xmp:Nickname=kite \
        xmpMM:DocumentID=xmp.did:01 xmpMM:InstanceID=xmp.iid:01 xmpMM:PreservedFileName=P7210001.ORF \
        dc:Publisher=R.S. dc:Identifier=kite-1 dc:Source=own dc:Language=en dc:Coverage=Highland \
        aux:Firmware=1.0 aux:LensSerialNumber=ABC123 aux:OwnerName=R.S.; do
        echo "-XMP-$t"
    done
    for i in $(seq 40); do echo "-XMP-lr:HierarchicalSubject+=Birds|Raptors|Kite $i"; done
    for t in Blacks2012 BlueHue BlueSaturation Brightness Clarity2012 ColorNoiseReduction Contrast2012 \
        Dehaze DefringeGreenAmount DefringePurpleAmount Exposure2012 GrainAmount GrainSize GrayMixerAqua \
        GrayMixerBlue GrayMixerGreen GrayMixerMagenta GrayMixerPurple GrayMixerRed GrayMixerYellow GreenHue \
        GreenSaturation Highlights2012 HueAdjustmentAqua HueAdjustmentBlue HueAdjustmentGreen \
        HueAdjustmentMagenta HueAdjustmentPurple HueAdjustmentRed HueAdjustmentYellow \
        LuminanceAdjustmentAqua LuminanceAdjustmentBlue LuminanceAdjustmentGreen LuminanceAdjustmentMagenta \
        LuminanceAdjustmentPurple LuminanceAdjustmentRed LuminanceAdjustmentYellow LuminanceSmoothing \
        ParametricDarks ParametricHighlightSplit ParametricHighlights ParametricLights ParametricMidtoneSplit \
        ParametricShadowSplit ParametricShadows PerspectiveHorizontal PerspectiveRotate PerspectiveScale \
        PerspectiveVertical RedHue RedSaturation Saturation SaturationAdjustmentAqua SaturationAdjustmentBlue \
        SaturationAdjustmentGreen SaturationAdjustmentMagenta SaturationAdjustmentPurple \
        SaturationAdjustmentRed SaturationAdjustmentYellow ShadowTint Shadows2012 SharpenDetail SharpenRadius \
        Sharpness SplitToningBalance SplitToningHighlightHue SplitToningHighlightSaturation \
        SplitToningShadowHue SplitToningShadowSaturation Texture Tint Vibrance VignetteAmount Whites2012; do
        echo "-XMP-crs:$t=1"
    done
    echo "-XMP:all<EXIF:all"
} >"$work/args"
exiftool -q -@ "$work/args" "$heavy"

# What an output holds, without the file system's and the container's own groups.
listing() { exiftool -m -a -G1 -s "$1" | grep -v '^\[System\]\|^\[ExifTool\]\|^\[File\]\|^\[Composite\]'; }
run() { # load ext round
    local out=$work/out-$1-$3.$2
    "$here/busy_loops.sh" "$1" /usr/bin/time -f "%e %U %S" -o "$work/time" "$convert" "$heavy" "$out" \
        >/dev/null 2>"$work/err"
    listing "$out" >"$out.txt"
    [ -f "$work/quiet.$2.txt" ] || cp "$out.txt" "$work/quiet.$2.txt"
    local kept=whole
    cmp -s "$out.txt" "$work/quiet.$2.txt" || kept=cut
    local note
    note=$(grep '^note: ' "$work/err" | sed "s|$out|OUT|" | head -1 || true)
    read -r wall user sys <"$work/time"
    echo "$1 $2 $kept wall $wall s processor $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') s" \
        "tags $(wc -l <"$out.txt") load average $(cut -d' ' -f1 /proc/loadavg)${note:+ $note}"
}
for round in $(seq "$rounds"); do
    for load in $loads; do
        for ext in jpg tif; do run "$load" "$ext" "$round"; done
    done
done | tee "$work/runs"
echo "outputs that kept all of the quiet run's metadata, on $(nproc) processors" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')):"
for load in $loads; do
    for ext in jpg tif; do
        awk -v l="$load" -v e="$ext" '$1 == l && $2 == e {n++; if ($3 == "whole") k++}
            END {printf "%2d busy loops, %s: %d of %d\n", l, e, k, n}' "$work/runs"
    done
done
