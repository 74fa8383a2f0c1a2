#!/usr/bin/env bash
# Remakes the sample photographs of tests/data/photos from the full-size ones in ../shared/photos:
# each scaled to half size (1280x800) with its own chroma subsampling, and the metadata segments
# (EXIF, XMP, ICC profile, IPTC) of the original carried over byte for byte, so the loaders meet the
# camera's and the raw converter's packets as they were written.
# Needs djpeg and cjpeg (Debian package libjpeg-turbo-progs), exiftool and python3.
set -euo pipefail
case "${1:-}" in
  -h | --help)
    echo "usage: scripts/make-sample-photos.sh [FOLDER]   remakes tests/data/photos from the full-size photographs in FOLDER (default ../shared/photos)"
    exit 0 ;;
esac
if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
  for a in "$@"; do
    if [[ $a == -* ]]; then echo "make-sample-photos.sh: unknown option $a" >&2; break; fi
  done
  if [ $# -gt 1 ]; then echo "make-sample-photos.sh: one FOLDER at most, $# given" >&2; fi
  echo "usage: scripts/make-sample-photos.sh [FOLDER]" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
photos=${1:-../shared/photos}
out=tests/data/photos
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

splice() { # ORIGINAL PIXELS OUTPUT: the APPn and COM segments of ORIGINAL before the image of PIXELS
  python3 - "$@" <<'PY'
import struct, sys

def segments(data):
    if data[:2] != b'\xff\xd8':
        sys.exit('not a JPEG file')
    i, out = 2, []
    while True:
        marker = data[i + 1]
        if marker == 0xDA:  # start of scan: the rest is image data
            out.append((marker, data[i:]))
            return out
        n = struct.unpack('>H', data[i + 2:i + 4])[0]
        out.append((marker, data[i:i + 2 + n]))
        i += 2 + n

def is_meta(marker):
    return 0xE0 <= marker <= 0xEF or marker == 0xFE

original, pixels, output = sys.argv[1:4]
meta = [s for m, s in segments(open(original, 'rb').read()) if is_meta(m)]
image = [s for m, s in segments(open(pixels, 'rb').read()) if not is_meta(m)]
open(output, 'wb').write(b'\xff\xd8' + b''.join(meta) + b''.join(image))
PY
}

make() { # NAME SAMPLING
  djpeg -scale 1/2 -ppm "$photos/$1" >"$work/$1.ppm"
  cjpeg -quality 85 -optimize -sample "$2" "$work/$1.ppm" >"$work/$1"
  splice "$photos/$1" "$work/$1" "$out/$1"
  # Only a size the original states is corrected.
  if [ -n "$(exiftool -s3 -ExifImageWidth "$out/$1")" ]; then
    exiftool -q -q -overwrite_original -ExifImageWidth=1280 -ExifImageHeight=800 "$out/$1"
  fi
}

make Kite.jpg 1x1
make FallenLeaf.jpg 2x2
