#!/bin/bash
# Times the conversion of a 24 MP 16-bit TIFF photograph (camera tags and an XMP packet) to a TIFF
# with CONVERT_FILE and, with BASELINE=OTHER_CONVERT_FILE, with that build's program alternated with
# it, ROUNDS times each (default 5), so that both are timed under the same load. Prints each run's
# wall time and the medians, and the bytes each program wrote for one output (its own writes and its
# helper's, counted by strace when it is installed).
# usage: bench/tiff_save.sh CONVERT_FILE [ROUNDS]
set -euo pipefail
case "${1:-}" in
  -h | --help | "")
    echo "usage: bench/tiff_save.sh CONVERT_FILE [ROUNDS]"
    echo "  BASELINE=OTHER_CONVERT_FILE times that build's program alternated with it"
    [ -n "${1:-}" ] && exit 0 || exit 2 ;;
esac
program=$1
rounds=${2:-5}
baseline=${BASELINE:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 6000 x 4000, 16 bits a sample, in strips of 16 rows, with Make, Model and an XMP packet.
python3 - "$work/in.tif" <<'EOF'
import struct, sys
w, h, rows = 6000, 4000, 16
packet = (b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
          b"<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
          b"xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='4'><dc:title><rdf:Alt>"
          b"<rdf:li xml:lang='x-default'>Red kite</rdf:li></rdf:Alt></dc:title><dc:subject><rdf:Bag>"
          b"<rdf:li>bird</rdf:li><rdf:li>kite</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>")
line = bytearray()
for x in range(w):
    v = (x * 65535 // w)
    line += struct.pack('<HHH', v, (v * 3 // 4) & 0xFFFF, (65535 - v))
strip = bytes(line) * rows
strips = (h + rows - 1) // rows
make, model = b"Gullcam\0", b"G-24\0"
data_at = 8
pixels_at = data_at
extra_at = pixels_at + len(strip) * strips
offsets = [pixels_at + i * len(strip) for i in range(strips)]
counts = [len(strip)] * strips
blobs = [make, model, packet, struct.pack('<%dI' % strips, *offsets), struct.pack('<%dI' % strips, *counts),
         struct.pack('<HHH', 16, 16, 16)]
at = extra_at
places = []
for b in blobs:
    places.append(at)
    at += len(b) + (len(b) & 1)
ifd_at = at
entries = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 3, places[5]), (259, 3, 1, 1), (262, 3, 1, 2),
           (271, 2, len(make), places[0]), (272, 2, len(model), places[1]), (273, 4, strips, places[3]),
           (277, 3, 1, 3), (278, 4, 1, rows), (279, 4, strips, places[4]), (284, 3, 1, 1),
           (700, 1, len(packet), places[2])]
with open(sys.argv[1], 'wb') as f:
    f.write(b'II*\0' + struct.pack('<I', ifd_at))
    for i in range(strips):
        f.write(strip)
    for b in blobs:
        f.write(b + (b'\0' if len(b) & 1 else b''))
    f.write(struct.pack('<H', len(entries)))
    for tag, typ, n, v in entries:
        f.write(struct.pack('<HHI', tag, typ, n) + (struct.pack('<HH', v, 0) if typ == 3 and n == 1 else struct.pack('<I', v)))
    f.write(struct.pack('<I', 0))
EOF

out=$work/times
for ((r = 1; r <= rounds; r++)); do
  for which in after before; do
    bin=$program
    if [ "$which" = before ]; then
      [ -n "$baseline" ] || continue
      bin=$baseline
    fi
    seconds=$("$bin" "$work/in.tif" "$work/out.tif" 2>/dev/null | sed -n 's/^wall_time_seconds: //p')
    echo "$which,$seconds" | tee -a "$out"
    rm -f "$work/out.tif"
  done
done
echo "medians (wall time of the conversion and save, s):"
for which in after before; do
  values=$(grep "^$which," "$out" | cut -d, -f2 | sort -g || true)
  [ -n "$values" ] || continue
  n=$(echo "$values" | wc -l)
  echo "  $which: $(echo "$values" | sed -n "$(((n + 1) / 2))p") (of $n)"
done
if command -v strace >/dev/null; then
  echo "bytes written for one output of $(($(stat -c %s "$work/in.tif") / 1048576)) MB:"
  for which in after before; do
    bin=$program
    [ "$which" = before ] && { [ -n "$baseline" ] || continue; bin=$baseline; }
    strace -f -qq -e trace=write,pwrite64,pwritev,writev,copy_file_range -o "$work/trace" \
      "$bin" "$work/in.tif" "$work/out.tif" >/dev/null 2>&1 || true
    # Writes to the terminal and the helper's socket are no disk writes.
    written=$(grep -v 'write([12],' "$work/trace" | grep -v 'ORUXMP' | sed -n 's/.*= \([0-9][0-9]*\)$/\1/p' |
      awk '{ s += $1 } END { print s + 0 }' || true)
    echo "  $which: $((written / 1048576)) MB (the output: $(($(stat -c %s "$work/out.tif") / 1048576)) MB)"
    rm -f "$work/out.tif"
  done
fi
