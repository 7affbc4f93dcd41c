#!/bin/sh
# Runs one 32-bit test program (through the i686 tree's wine-exec) and runs it once more when the
# emulator, not the program, ended the first attempt. qemu's user-mode emulation of the 32-bit
# Wine loader now and then dies on a signal of its own ("uncaught target signal") when the
# machine is busy, at a case that passes when run again; a fault of the program itself is a
# Windows exception that Wine reports and the test's own failure lines, which are never retried.
# The first attempt's output stays in the log, its emulator line reworded, so that CTest's
# failure pattern judges the second attempt alone.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT INT TERM
"$@" >"$out" 2>&1
rc=$?
if grep -q 'uncaught target signal' "$out" && ! grep -q 'FAILED' "$out"; then
  sed 's/uncaught target signal/emulator ended attempt 1 on signal/' "$out"
  echo "run-emulated: the emulator ended attempt 1 on a signal; running the program once more"
  "$@"
  exit $?
fi
cat "$out"
exit "$rc"
