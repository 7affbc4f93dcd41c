#!/bin/sh
# check-i686-manifest.sh TREE: the i686 tree's manifest and the programs linked with it name
# the x86 processor architecture, never amd64, and still ask for administrator rights.
tree="$1"; fail=0
manifest="$tree/resources/setup.manifest"
[ -f "$manifest" ] || { echo "FAIL no $manifest"; exit 1; }
n=$(grep -c 'processorArchitecture="x86"' "$manifest")
[ "$n" -eq 2 ] || { echo "FAIL $manifest: $n x86 identities, want 2"; fail=1; }
grep -q amd64 "$manifest" && { echo "FAIL $manifest names amd64"; fail=1; }
grep -q 'level="requireAdministrator" uiAccess="false"' "$manifest" || { echo "FAIL $manifest: execution level"; fail=1; }
checked=0
for exe in "$tree/bin/setup.exe" "$tree/bin/resources_tests.exe"; do
  [ -f "$exe" ] || continue
  checked=$((checked + 1))
  n=$(grep -a -o 'processorArchitecture="x86"' "$exe" | wc -l)
  [ "$n" -ge 2 ] || { echo "FAIL $exe: $n x86 identities"; fail=1; }
  grep -a -q 'processorArchitecture="amd64"' "$exe" && { echo "FAIL $exe names amd64"; fail=1; }
done
[ "$checked" -gt 0 ] || { echo "FAIL no program linked with the resources in $tree/bin"; fail=1; }
echo "$tree: manifest and $checked programs checked"
exit $fail
