#!/bin/sh
# Makes a payload archive that takes seconds to unpack, for the tests that close the installer
# while an install runs: many small deflated files (text of random bytes, so that inflating has
# real work) plus the two programs that every payload has at its root.
# usage: make-big-payload.sh STAGE_DIR ZIPPACK OUT.zip FILE_COUNT FILE_KIB
set -eu
stage=$1 zippack=$2 out=$3 count=$4 kib=$5
rm -rf "$stage"
mkdir -p "$stage/data"
printf 'placeholder program\r\n' > "$stage/kavro.exe"
printf 'placeholder uninstaller\r\n' > "$stage/unins000.exe"
# base64 turns 3 random bytes into 4 characters: read 3/4 of the wanted size.
head -c "$((count * kib * 768))" /dev/urandom | base64 -w 0 |
  (cd "$stage/data" && split -b "$((kib * 1024))" -a 5 -d - part)
"$zippack" payload "$out" "$stage"
rm -rf "$stage"
