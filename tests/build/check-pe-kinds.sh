#!/bin/sh
# check-pe-kinds.sh WIN32_BIN WIN64_BIN: every .exe of the i686 tree is PE32 for Intel 80386,
# every .exe of the x86_64 tree PE32+ for x86-64.
fail=0
check() {
  dir="$1"; want="$2"; n=0
  for f in "$dir"/*.exe; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    kind="$(file -b "$f")"
    case "$kind" in
      $want) ;;
      *) echo "FAIL $f: $kind"; fail=1 ;;
    esac
  done
  [ "$n" -gt 0 ] || { echo "FAIL no programs in $dir"; fail=1; }
  echo "$dir: $n programs checked"
}
check "$1" "PE32 executable (*) Intel 80386*"
check "$2" "PE32+ executable (*) x86-64*"
exit $fail
