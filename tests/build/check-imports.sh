#!/bin/sh
# check-imports.sh OBJDUMP EXE...: a program that can be started from a download folder must
# import only DLLs that Windows always takes from its system folder (its KnownDLLs), so that a
# DLL planted beside it is never loaded. Everything else is loaded at run time from System32.
known=" advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll
 gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll
 ntdll.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll
 shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll "
# One blank between names, also where the list above breaks its lines.
known=" $(echo $known) "
objdump="$1"; shift
fail=0
for exe in "$@"; do
  [ -f "$exe" ] || { echo "FAIL missing $exe"; fail=1; continue; }
  dlls="$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')"
  [ -n "$dlls" ] || { echo "FAIL no import table read from $exe"; fail=1; continue; }
  for d in $dlls; do
    case "$known" in
      *" $d "*) echo "ok   $exe: $d" ;;
      *) echo "FAIL $exe imports $d, which Windows may load from the program's own folder"; fail=1 ;;
    esac
  done
done
exit $fail
