#!/bin/sh
# compare_with_unzip.sh ZIPPACK UNZIP_CHECK_EXE WINE_EXEC WORK_DIR MAKE_TREE_PY [NAME=ARCHIVE ...]
# Packs a generated tree twice (payload, and skin with a password) and makes archives of the
# same tree with other packers (Python's zipfile, stored and deflated; bsdtar); the archives
# given as NAME=ARCHIVE are added as they are. Each archive is unpacked with Debian's unzip
# natively and with the installer's extraction under Wine, all in one unzip-check run (a Wine
# process start may cost a minute under emulation). The two trees must hold the same files
# with the same bytes and modification times.
set -eu
# The packers read names on disk as UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8
zippack="$1"; check="$2"; wine_exec="$3"; work="$4"; make_tree="$5"
shift 5
rm -rf "$work"; mkdir -p "$work"
python3 "$make_tree" "$work/src"
printf 'Tr33Pass\n' > "$work/password"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

listing() {  # relative path, size, modification time of every file; folders by name
  (cd "$1" && find . -mindepth 1 \( -type f -printf 'f %P %s %T@\n' \) -o \( -type d -printf 'd %P\n' \) | LC_ALL=C sort)
}

names=""
add() {  # name archive [password]
  names="$names $1"
  printf '%s\t%s\n' "$2" "${3:-}" > "$work/$1.case"
  if [ -n "${3:-}" ]; then printf '%s\t%s\t%s\n' "$(winpath "$2")" "$(winpath "$work/$1.check")" "$3"
  else printf '%s\t%s\n' "$(winpath "$2")" "$(winpath "$work/$1.check")"; fi >> "$work/list"
}

"$zippack" payload "$work/payload.zip" "$work/src"
add payload "$work/payload.zip"
"$zippack" skin --password-file "$work/password" "$work/skin.zip" "$work/src"
# Packing is deterministic: the same inputs give the same bytes (reading did not change them).
"$zippack" payload "$work/payload2.zip" "$work/src"
"$zippack" skin --password-file "$work/password" "$work/skin2.zip" "$work/src"
cmp "$work/payload.zip" "$work/payload2.zip" && cmp "$work/skin.zip" "$work/skin2.zip" || { echo "packing is not deterministic"; exit 1; }
add skin "$work/skin.zip" Tr33Pass

# Other packers: folder entries, Unix hosts, a data descriptor after each member (bsdtar).
for method in stored deflated; do
  python3 - "$work/src" "$work/python-$method.zip" "$method" <<'EOF'
import os, sys, zipfile
src, out, method = sys.argv[1:]
kind = zipfile.ZIP_STORED if method == "stored" else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(out, "w", kind) as z:
    for folder, dirs, files in sorted(os.walk(src)):
        dirs.sort()
        for name in [folder] + [os.path.join(folder, f) for f in sorted(files)]:
            rel = os.path.relpath(name, src)
            if rel != ".":
                z.write(name, rel)
EOF
  add "python-$method" "$work/python-$method.zip"
done
(cd "$work/src" && bsdtar --format zip -cf "$work/bsdtar.zip" .)
add bsdtar "$work/bsdtar.zip"

for given in "$@"; do
  add "${given%%=*}" "${given#*=}"
done

# One run for every archive: one error number per line, in the order of the list.
"$wine_exec" "$check" --list "$(winpath "$work/list")" | tr -d '\r' > "$work/results" || true
# Our payload's "UT" blocks hold the modification time alone: the installer gives each file
# the archive's MS-DOS time (the modification time's UTC clock reading, taken as local time) as
# its access time, which the Unix side shows. Read before anything else reads the files.
python3 - "$work/payload.check" <<'EOF'
import os, sys, time
root = sys.argv[1]
bad = []
for folder, dirs, files in os.walk(root):
    for n in files:
        st = os.stat(os.path.join(folder, n))
        m = int(st.st_mtime)
        want = int(time.mktime(time.gmtime(m - m % 2)[:8] + (-1,)))
        if int(st.st_atime) != want:
            bad.append(f"{os.path.relpath(os.path.join(folder, n), root)}: access time {int(st.st_atime)}, expected {want}")
print("\n".join(bad) or "payload: access times are the MS-DOS times")
sys.exit(1 if bad else 0)
EOF
i=0
for name in $names; do
  i=$((i + 1))
  got="$(sed -n "${i}p" "$work/results")"
  [ "$got" = "0" ] || { echo "$name: unzip-check printed '$got'"; exit 1; }
  archive="$(cut -f1 "$work/$name.case")"; pw="$(cut -f2 "$work/$name.case")"
  if [ -n "$pw" ]; then unzip -q -o -P "$pw" "$archive" -d "$work/$name.unzip"
  else unzip -q -o "$archive" -d "$work/$name.unzip"; fi
  listing "$work/$name.unzip" > "$work/$name.unzip.list"
  listing "$work/$name.check" > "$work/$name.check.list"
  diff -u "$work/$name.unzip.list" "$work/$name.check.list" || { echo "$name: names, sizes or times differ"; exit 1; }
  diff -r "$work/$name.unzip" "$work/$name.check" || { echo "$name: contents differ"; exit 1; }
  echo "$name: $(grep -c '^f' "$work/$name.check.list") files identical"
done
[ "$i" -gt 0 ] && [ "$(wc -l < "$work/results")" -eq "$i" ] || { echo "unzip-check gave $(wc -l < "$work/results") results for $i archives"; exit 1; }
# The source tree itself: the payload holds the files' own modification times.
listing "$work/src" | grep '^f' > "$work/src.list"
grep '^f' "$work/payload.check.list" | diff -u "$work/src.list" - || { echo "payload: differs from the source tree"; exit 1; }
