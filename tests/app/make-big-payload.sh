#!/bin/sh
# Makes a payload archive large enough that unpacking it takes seconds, for the tests that
# close the installer while an install runs: incompressible files (so the packer stores them)
# plus the two programs that every payload has at its root.
# usage: make-big-payload.sh STAGE_DIR ZIPPACK OUT.zip FILE_COUNT FILE_KIB
set -eu
stage=$1 zippack=$2 out=$3 count=$4 kib=$5
rm -rf "$stage"
mkdir -p "$stage/data"
printf 'placeholder program\r\n' > "$stage/kavro.exe"
printf 'placeholder uninstaller\r\n' > "$stage/unins000.exe"
i=0
while [ "$i" -lt "$count" ]; do
  head -c "$((kib * 1024))" /dev/urandom > "$stage/data/part$i.bin"
  i=$((i + 1))
done
"$zippack" payload "$out" "$stage"
rm -rf "$stage"
