#!/bin/sh
# Clears the link time in the COFF header of Windows program $1, as
# MinGW's --no-insert-timestamp leaves it, for linkers that stamp it and
# take no option against it (Zig's): two builds of one commit must give
# the same bytes. Nothing else in a program linked stripped holds a time.
set -eu
exe=$1
# The PE header's offset stands at 0x3c; its signature, PE\0\0, is
# followed by the machine (2 bytes), the section count (2) and the stamp.
header=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
signature=$(od -An -tx1 -j"$header" -N4 "$exe" | tr -d ' ')
if [ "$signature" != 50450000 ]; then
    echo "clear-pe-timestamp.sh: $exe has no PE header at $header" >&2
    exit 1
fi
printf '\000\000\000\000' | dd of="$exe" bs=1 seek=$((header + 8)) count=4 conv=notrunc status=none
