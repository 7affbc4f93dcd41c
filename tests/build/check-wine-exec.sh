#!/bin/sh
# check-wine-exec.sh WINE_EXEC PROBE WORK: how the tree's emulator (every test program's, the
# skin check's) passes on the ends of a program (tests/build/harness_probe.cpp).
wine_exec="$1"; probe="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
failures=0

# case NAME EXPECTED_RC PATTERN... -- COMMAND...: the exit code, and each pattern in the output
# (a pattern "!TEXT": TEXT nowhere in it).
case_() {
  name="$1"; want="$2"; shift 2
  patterns=""
  while [ "$1" != -- ]; do patterns="$patterns
$1"; shift; done
  shift
  out="$("$@" 2>&1)"
  rc=$?
  bad=""
  [ "$rc" = "$want" ] || bad="exit code $rc, not $want"
  printf '%s\n' "$patterns" | while IFS= read -r p; do
    case "$p" in
      '') ;;
      !*) ! printf '%s' "$out" | grep -qF -- "${p#!}" || echo "present: ${p#!}" ;;
      *) printf '%s' "$out" | grep -qF -- "$p" || echo "missing: $p" ;;
    esac
  done > "$work/unmet"
  [ -s "$work/unmet" ] && bad="$bad $(cat "$work/unmet")"
  if [ -z "$bad" ]; then
    echo "ok   $name"
  else
    failures=$((failures + 1))
    echo "FAIL $name: $bad"
    printf '%s\n' "$out" | sed 's/^/       /'
  fi
}

# A crash on a thread of its own ends with the access violation's code (0xC0000005, of which the
# exit status keeps the low byte), after Wine's line about the fault: never with 0.
case_ "a crash on a thread is a failure" 5 "Unhandled page fault" -- "$wine_exec" "$probe" crash
# A failure without a word is said to be one; judged as it stands unless the program is one
# that names its faults.
case_ "a wordless failure is said to be one" 3 "ended with exit code 3 and printed nothing" -- \
  "$wine_exec" "$probe" wordless "Z:$work/marker-1"
case_ "a wordless failure of a program that names its faults runs once more" 0 \
  "ended with exit code 3 and printed nothing" "running it once more" "the second start" -- \
  env WINE_EXEC_WORDLESS_AGAIN=1 "$wine_exec" "$probe" wordless "Z:$work/marker-2"
# A failure that names itself is never run again.
case_ "a failure with its words is not run again" 1 "harness_probe: a fault named" "!once more" -- \
  env WINE_EXEC_WORDLESS_AGAIN=1 "$wine_exec" "$probe" says

# A program ended at CTest's timeout (CTest kills the whole process tree) leaves what it printed.
setsid "$wine_exec" "$probe" hangs > "$work/hang.log" 2>&1 &
group=$!
i=0
while [ $i -lt 300 ] && ! grep -q "the line before the hang" "$work/hang.log"; do sleep 0.1; i=$((i + 1)); done
/bin/kill -s KILL -- "-$group"
wait "$group" 2>/dev/null
if grep -q "the line before the hang" "$work/hang.log"; then
  echo "ok   a program ended at its timeout leaves what it printed"
else
  failures=$((failures + 1))
  echo "FAIL a program ended at its timeout left nothing of what it printed in 30 s"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
