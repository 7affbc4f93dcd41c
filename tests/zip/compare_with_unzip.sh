#!/bin/sh
# compare_with_unzip.sh ZIPPACK UNZIP_CHECK_EXE WINE_EXEC WORK_DIR MAKE_TREE_PY
# Packs a generated tree twice (payload, and skin with a password), then unpacks each archive
# with Debian's unzip natively and with the installer's extraction under Wine. The two trees
# must hold the same files with the same bytes and modification times.
set -eu
zippack="$1"; check="$2"; wine_exec="$3"; work="$4"; make_tree="$5"
rm -rf "$work"; mkdir -p "$work"
python3 "$make_tree" "$work/src"
printf 'Tr33Pass\n' > "$work/password"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

listing() {  # relative path, size, modification time of every file; folders by name
  (cd "$1" && find . -mindepth 1 \( -type f -printf 'f %P %s %T@\n' \) -o \( -type d -printf 'd %P\n' \) | LC_ALL=C sort)
}

compare() {  # name archive [password]
  name="$1"; archive="$2"; pw="${3:-}"
  if [ -n "$pw" ]; then unzip -q -o -P "$pw" "$archive" -d "$work/$name.unzip"
  else unzip -q -o "$archive" -d "$work/$name.unzip"; fi
  out="$("$wine_exec" "$check" "$(winpath "$archive")" "$(winpath "$work/$name.check")" $pw | tr -d '\r')"
  [ "$out" = "0" ] || { echo "$name: unzip-check printed '$out'"; exit 1; }
  listing "$work/$name.unzip" > "$work/$name.unzip.list"
  listing "$work/$name.check" > "$work/$name.check.list"
  diff -u "$work/$name.unzip.list" "$work/$name.check.list" || { echo "$name: names, sizes or times differ"; exit 1; }
  diff -r "$work/$name.unzip" "$work/$name.check" || { echo "$name: contents differ"; exit 1; }
  echo "$name: $(grep -c '^f' "$work/$name.check.list") files identical"
}

"$zippack" payload "$work/payload.zip" "$work/src"
compare payload "$work/payload.zip"
"$zippack" skin --password-file "$work/password" "$work/skin.zip" "$work/src"
# Packing is deterministic: the same inputs give the same bytes (reading did not change them).
"$zippack" payload "$work/payload2.zip" "$work/src"
"$zippack" skin --password-file "$work/password" "$work/skin2.zip" "$work/src"
cmp "$work/payload.zip" "$work/payload2.zip" && cmp "$work/skin.zip" "$work/skin2.zip" || { echo "packing is not deterministic"; exit 1; }
compare skin "$work/skin.zip" Tr33Pass
# The source tree itself: the payload holds the files' own modification times.
listing "$work/src" | grep '^f' > "$work/src.list"
grep '^f' "$work/payload.check.list" | diff -u "$work/src.list" - || { echo "payload: differs from the source tree"; exit 1; }
