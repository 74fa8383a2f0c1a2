#!/bin/sh
# Compiler launcher for the targets that build a precompiled header: runs the compile, then writes
# the header's checksum beside it (NAME.gch.sum). With CCACHE_PCH_EXTSUM ccache hashes that small
# file instead of the header itself, some 80 MB that it otherwise hashed again for every file built
# on it, more CPU than a cache hit's other work. Written in the same build step as the header, so
# the two never disagree.
out=""
prev=""
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then out=$arg; fi
  prev=$arg
done
case "$out" in
  *.gch) rm -f "$out.sum" ;;
esac
"$@" || exit $?
case "$out" in
  *.gch) sha256sum "$out" | cut -d' ' -f1 > "$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum" ;;
esac
