#!/bin/sh
# Builds setup.exe a second time from the same sources, in another folder, later and in another
# time zone, and requires the same bytes as the main trees' own: both architectures with the
# main trees' payload, then with a product folder as PAYLOAD_DIR, packed from two copies made
# at different times in different places. The second trees are made afresh on every run.
#   check-reproducible.sh SOURCE_DIR
set -eu
src="$1"
. "$src/tests/build/build-like.sh"
work="$src/build/repro"
rm -rf "$work"
mkdir -p "$work"
export TZ=Pacific/Kiritimati
fail=0

same() {  # same WHAT FILE_A FILE_B
  a="$(sha256sum <"$2" | cut -d' ' -f1)"
  b="$(sha256sum <"$3" | cut -d' ' -f1)"
  echo "$1: $a $2"
  echo "$1: $b $3"
  if [ "$a" != "$b" ]; then
    echo "FAIL: $1 differs; first differing bytes (offset, octal values):"
    cmp -l "$2" "$3" | head -n 20 || true
    fail=1
  fi
}

no_build_paths() {  # no_build_paths FILE
  if grep -a -q -F "$src" "$1"; then
    echo "FAIL: $1 names the build machine's folder $src"
    fail=1
  fi
}

for arch in win32:i686 win64:x86_64; do
  main="$src/build/${arch%%:*}"; cpu="${arch##*:}"; tree="$work/${arch%%:*}"
  like_settings "$main" "$work/${arch%%:*}.cache"
  build_setup "$src" "$tree" "$cpu" "$work/${arch%%:*}.cache"
  no_build_paths "$main/bin/setup.exe"
  same "$cpu setup.exe" "$main/bin/setup.exe" "$tree/bin/setup.exe"
  demo_hash="$(sha256sum <"$tree/bin/setup.exe")"

  # A product folder of one's own, copied twice: the copies differ in place and file times.
  stage="$tree/resources/payload"
  [ -d "$stage" ] || stage="$(sed -n 's/^PAYLOAD_DIR:[A-Z]*=//p' "$main/CMakeCache.txt")"
  first="$work/product-$cpu/Kavro"
  mkdir -p "$first"
  cp -R "$stage/." "$first/"
  echo "a file of the product's own" >"$first/readme.txt"
  build_setup "$src" "$tree" "$cpu" "$work/${arch%%:*}.cache" -DPAYLOAD_DIR="$first"
  cp "$tree/bin/setup.exe" "$work/setup-$cpu-first.exe"
  sleep 2
  second="$work/elsewhere/$cpu/产品"
  mkdir -p "$second"
  cp -R "$first/." "$second/"
  find "$second" -exec touch {} +
  build_setup "$src" "$tree" "$cpu" "$work/${arch%%:*}.cache" -DPAYLOAD_DIR="$second"
  no_build_paths "$tree/bin/setup.exe"
  same "$cpu setup.exe with PAYLOAD_DIR" "$work/setup-$cpu-first.exe" "$tree/bin/setup.exe"
  if [ "$(sha256sum <"$tree/bin/setup.exe")" = "$demo_hash" ]; then
    echo "FAIL: the PAYLOAD_DIR build carries the same payload as the demo build"
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "reproducible: both architectures, demo payload and PAYLOAD_DIR"
exit "$fail"
