#!/bin/sh
# Runs one 32-bit test program (through the i686 tree's wine-exec) and runs it once more when the
# emulator, not the program, ended the first attempt. qemu's user-mode emulation of the 32-bit
# Wine loader now and then dies on a signal of its own ("uncaught target signal") or runs into
# an instruction it mistranslated (Wine then reports an illegal instruction) when the machine is
# busy, at a case that passes when run again. A fault of the program's own code comes back in
# the second attempt, which is judged as it stands; an attempt with a failure line (FAILED) is
# never retried. The first attempt's output stays in the log, its emulator line reworded, so
# that CTest's failure pattern judges the second attempt alone.
out="$(mktemp)"
trap 'rm -f "$out"' EXIT INT TERM
"$@" >"$out" 2>&1
rc=$?
if grep -qE 'uncaught target signal|Unhandled illegal instruction' "$out" && ! grep -q 'FAILED' "$out"; then
  sed -e 's/uncaught target signal/emulator ended attempt 1 on signal/' \
      -e 's/Unhandled illegal instruction/attempt 1 ended on an illegal instruction/' "$out"
  echo "run-emulated: the emulator ended attempt 1; running the program once more"
  "$@"
  exit $?
fi
cat "$out"
exit "$rc"
