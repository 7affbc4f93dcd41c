#!/bin/sh
# run_fuzz.sh FUZZER ZIPPACK WORK_DIR SECONDS
# Seeds a corpus with archives from the packer (plain and password-protected) and from other
# tools (tests/zip/foreign_archives.py), then fuzzes for a bounded time. A crash, leak or failed
# check fails the test and leaves the input in WORK_DIR.
set -eu
fuzzer="$1"; zippack="$2"; work="$3"; seconds="$4"
rm -rf "$work"; mkdir -p "$work/tree/a/sub" "$work/tree/empty" "$work/corpus"
printf 'hello' > "$work/tree/a/b.png"
printf '' > "$work/tree/zero"
i=0; while [ $i -lt 200 ]; do printf 'line %d of some text\n' $i; i=$((i+1)); done > "$work/tree/a/sub/text.txt"
head -c 3000 /dev/zero | tr '\0' 'x' > "$work/tree/run.bin"
printf 'pw' > "$work/password"
"$zippack" payload "$work/corpus/payload.zip" "$work/tree"
"$zippack" skin --password-file "$work/password" "$work/corpus/skin.zip" "$work/tree"
"$zippack" payload "$work/corpus/empty.zip" "$work/tree/empty"
printf 'PK\005\006' > "$work/corpus/endsig"
# Other tools' archives (the small ones of the differential test's set) seed it too.
python3 "$(dirname "$0")/../zip/foreign_archives.py" "$work/foreign" --small >/dev/null
cp "$work/foreign"/*.zip "$work/corpus/"
exec "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus"
