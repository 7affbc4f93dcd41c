#!/bin/sh
# check-large-address-aware.sh OBJDUMP EXE...: each program is marked large-address-aware in its
# PE header (IMAGE_FILE_LARGE_ADDRESS_AWARE, 0x0020 of the file header's Characteristics), so that
# as a 32-bit process on 64-bit Windows it has 4 GB of address space rather than 2.
objdump="$1"; shift
fail=0
for exe in "$@"; do
  [ -f "$exe" ] || { echo "FAIL missing $exe"; fail=1; continue; }
  flags="$("$objdump" -p "$exe" | sed -n 's/^Characteristics[[:space:]]*0x\([0-9a-fA-F]*\).*/\1/p')"
  [ -n "$flags" ] || { echo "FAIL no Characteristics read from $exe"; fail=1; continue; }
  if [ $((0x$flags & 0x20)) -ne 0 ]; then
    echo "ok   $exe: Characteristics 0x$flags, large address aware"
  else
    echo "FAIL $exe: Characteristics 0x$flags, not large address aware"; fail=1
  fi
done
exit $fail
