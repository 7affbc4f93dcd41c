#!/bin/sh
# The archives follow their folders: a tree configured with a PAYLOAD_DIR and a SKIN_DIR of
# file names that Windows allows (list separators, CMake's own $ # [ ] and ${...}, spaces,
# several scripts), both folders' own paths too (all but ";"), is built (its two archives) after each
# change of a table of changes. After every build each archive must be byte for byte what a
# clean packing of the folder as it now stands gives, hold the folder's names as Info-ZIP's
# unzip lists them, and have been repacked exactly when its bytes had to change; a build with
# no change rewrites nothing.
#   check-archive-rules.sh SOURCE_DIR HOST_TOOLS_DIR WORK_DIR
set -eu
export LC_ALL=C.UTF-8
src="$1"; host="$2"; work="$3"
zippack="$host/bin/zippack"
rm -rf "$work"; mkdir -p "$work"
# Far enough in the past that no time is clamped to the build's SOURCE_DATE_EPOCH.
export SOURCE_DATE_EPOCH=1700000000
old=1600000000
payload="$work/产品 folder, v2 #1 \$x [a]"
skin="$work/skin 皮肤 [b] \$y #2"
tree="$work/tree"
fail=0
failed() { echo "FAIL: $*"; fail=1; }

# Names of files and folders: every one of them is allowed in a Windows file name.
NAMES='notes; v2.txt
a;b;c
$dollar.txt
${CMAKE_SOURCE_DIR}.txt
$(echo x).txt
#hash.txt
[brackets].txt
a[1]b]c.txt
with  two spaces.txt
 leading space.txt
quote'\''s.txt
back`tick`.txt
percent%20%.txt
caret^amp&bang!.txt
brace{}comma,plus+eq=.txt
@at~tilde.txt
中文 说明.txt
日本語のファイル.txt
Ελληνικά.txt
Русский текст.txt
עברית.txt
العربية.txt
हिन्दी.txt
한국어.txt
ไทย.txt
emoji 😀.txt
Ĉu ŝanĝo.txt
folder; x/inner;y.txt
folder $z/[deep] #/文件.txt'

make_payload() {
  mkdir -p "$payload"
  printf 'MZ program\n' > "$payload/kavro.exe"
  printf 'MZ uninstaller\n' > "$payload/unins000.exe"
  printf '%s\n' "$NAMES" | while IFS= read -r name; do
    mkdir -p "$payload/$(dirname "$name")"
    printf 'content of %s\n' "$name" > "$payload/$name"
  done
  mkdir -p "$payload/empty; folder [e]"
  find "$payload" -exec touch -h -d "@$old" {} +
}

make_skin() {
  mkdir -p "$skin"
  cp -R "$src/resources/skin/." "$skin/"
  printf 'notes of the skin\n' > "$skin/notes; v2 [s] \$k.txt"
  find "$skin" -exec touch -h -d "@$old" {} +
}

listing() {  # every name under a folder, folders ending in "/", sorted by byte
  (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n') | LC_ALL=C sort
}

mtime() { stat -c '%y %i' "$1" 2>/dev/null || echo none; }

build() {
  # The archives themselves: the skin check that setup_archives also runs has tests of its own.
  cmake --build "$tree" --target resources/payload.zip resources/skin.zip >"$work/build.log" 2>&1 || {
    tail -n 20 "$work/build.log"; return 1; }
}

# check STEP ARCHIVE-KIND EXPECT: EXPECT is "repacked" (new bytes), "same" (identical bytes,
# whether or not it was packed again) or "untouched" (the file itself was not rewritten).
prev_payload=""; prev_skin=""; payload_options=""
check() {
  step="$1"; kind="$2"; expect="$3"
  if [ "$kind" = payload ]; then
    out="$tree/resources/payload.zip"; dir="$payload"; prev="$prev_payload"
    "$zippack" payload $payload_options "$work/clean.zip" "$dir" || { failed "$step: zippack payload"; return; }
  else
    out="$tree/resources/skin.zip"; dir="$skin"; prev="$prev_skin"
    "$zippack" skin --password-file "$tree/resources/secret/skin.password" "$work/clean.zip" "$dir" ||
      { failed "$step: zippack skin"; return; }
  fi
  [ -f "$out" ] || { failed "$step: no $kind archive"; return; }
  cmp -s "$out" "$work/clean.zip" || failed "$step: the $kind archive is not what a clean packing of the folder gives"
  unzip -Z1 "$out" | LC_ALL=C sort > "$work/archive.list"
  listing "$dir" > "$work/folder.list"
  diff "$work/folder.list" "$work/archive.list" >"$work/names.diff" ||
    { failed "$step: the $kind archive's names are not the folder's (< folder, > archive):"; cat "$work/names.diff"; }
  now="$(mtime "$out")"
  if [ -n "$prev" ]; then
    case "$expect" in
      repacked) cmp -s "$out" "$work/$kind.prev" && failed "$step: the $kind archive was not repacked" ;;
      same) cmp -s "$out" "$work/$kind.prev" || failed "$step: the $kind archive changed" ;;
      untouched) [ "$now" = "$prev" ] || failed "$step: the $kind archive was written again with no change" ;;
    esac
  fi
  cp "$out" "$work/$kind.prev"
  if [ "$kind" = payload ]; then prev_payload="$now"; else prev_skin="$now"; fi
}

# run STEP EXPECT-PAYLOAD EXPECT-SKIN: builds after a change and checks both archives.
run() {
  if build; then
    check "$1" payload "$2"
    check "$1" skin "$3"
    echo "$1: done"
  else
    failed "$1: the build failed"
  fi
}

make_payload
make_skin
if ! cmake -S "$src" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
       -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-x86_64.cmake" -DHOST_TOOLS_DIR="$host" \
       -DBUILD_TESTING=OFF -DPAYLOAD_DIR="$payload" -DSKIN_DIR="$skin" >"$work/configure.log" 2>&1; then
  tail -n 20 "$work/configure.log"
  echo "FAIL: configuring with PAYLOAD_DIR=$payload SKIN_DIR=$skin"
  exit 1
fi

run "first build" repacked repacked
run "no change" untouched untouched

rm "$payload/notes; v2.txt"
run "a file removed" repacked untouched
printf 'late\n' > "$payload/a late; file [x].txt"
run "a file added" repacked untouched
mkdir "$payload/new empty; [folder]"
run "an empty folder added" repacked untouched
rmdir "$payload/empty; folder [e]"
run "an empty folder removed" repacked untouched
mv "$payload/\$dollar.txt" "$payload/\$dollar renamed.txt"
run "a file renamed" repacked untouched
mv "$payload/folder; x" "$payload/folder; renamed"
run "a folder renamed" repacked untouched
touch -d "@$((old + 86400))" "$payload/中文 说明.txt"
run "a modification time changed" repacked untouched
# New bytes of the same length with the old modification time: no time or size tells it.
printf 'CONTENT' | dd of="$payload/#hash.txt" bs=1 seek=0 conv=notrunc 2>/dev/null
touch -d "@$old" "$payload/#hash.txt"
run "content changed, same size and time" repacked untouched
mkdir -p "$payload/deep/er/est"
printf 'x\n' > "$payload/deep/er/est/file; 1.txt"
run "a nested folder added" repacked untouched
rm -r "$payload/deep"
run "a nested folder removed" repacked untouched

rm "$skin/notes; v2 [s] \$k.txt"
run "a skin file removed" untouched repacked
printf 'new\n' > "$skin/added; [t] #.txt"
run "a skin file added" untouched repacked
printf '<!-- -->\n' >> "$skin/msgbox_err.xml"
run "a skin layout changed" untouched repacked
touch -d "@$((old + 7))" "$skin/main.xml"
run "a skin time changed" untouched same

# Reading every file (a backup, a virus scan) changes no byte of either archive.
find "$payload" "$skin" -type f -exec cat {} + >/dev/null
find "$payload" "$skin" -exec touch -a -d "@$((old + 999))" {} +
run "every file read" same same

# The build setting that asks for creation times: packed again, as a clean packing with them.
payload_options=--creation-times
if cmake -S "$src" -B "$tree" -DPAYLOAD_CREATION_TIMES=ON >>"$work/configure.log" 2>&1; then
  run "creation times asked for" repacked untouched
else
  failed "configuring with PAYLOAD_CREATION_TIMES=ON"
fi

[ "$fail" -eq 0 ] && echo "the archives follow their folders: every step passed"
exit "$fail"
