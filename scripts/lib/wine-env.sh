# Sourced, not run. Gives a build tree its own Wine prefix and HOME, so nothing a test does
# reaches the user's ~/.wine, desktop or menus.

# wine_env BUILD_DIR [32]: export the environment and make sure the prefix exists and has settled.
# 32: the tree's programs are 32-bit ones (the i686 build). The 32-bit Wine loader runs under
# emulation on these machines (qemu through binfmt_misc), about a minute per process start, and
# a new 64-bit prefix would start 32-bit programs for minutes while it settles: in the other
# trees' environments qemu refuses them at once (an unknown CPU model), as on a machine without
# the 32-bit loader.
# WINE_PREFIX_NAME: another prefix of the tree, beside the usual one ("prefix"), made and kept
# the same way (the scaled-display tests use "prefix-scaled").
wine_env() {
  _wb="$(cd "$1" && pwd)"
  _wp="${WINE_PREFIX_NAME:-prefix}"
  export WINEPREFIX="$_wb/wine/$_wp"
  export HOME="$_wb/wine/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export WINEARCH=win64
  # Wine names files on the Unix side in the character set of the locale: without a UTF-8 one
  # (a bare `env -i`) no name outside ASCII can be made at all. One that a caller sets for all
  # (LC_ALL, the code-page tests) stays.
  case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
    *.UTF-8 | *.utf8 | *.UTF8 | *.utf-8) ;;
    *) [ -n "${LC_ALL:-}" ] || export LC_CTYPE=C.UTF-8 ;;
  esac
  export WINEDEBUG="${WINEDEBUG:--all}"
  # No host menu entries from Start Menu shortcuts; no Mono/Gecko download prompts.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  mkdir -p "$HOME" "$_wb/wine"
  wine_loader "${WINE_LOADER:-/usr/lib/wine/wine64}"
  if [ "${2:-64}" = 32 ]; then unset QEMU_CPU; else export QEMU_CPU=no-32-bit-programs-here; fi
  if [ ! -f "$WINEPREFIX/$WINE_PREFIX_SETTLED" ]; then
    (
      flock 9
      [ -f "$WINEPREFIX/$WINE_PREFIX_SETTLED" ] || wine_prefix_create
    ) 9>"$_wb/wine/.lock${WINE_PREFIX_NAME:+.$_wp}"
  fi
}

# The mark of a prefix made with the settings below; a prefix made with older settings (another
# mark) is made again at its next use.
WINE_PREFIX_SETTLED=.settled-2

# A program started while the prefix is still being set up can wait for minutes: create it,
# wait for its wineserver to go idle, then add the settings the tests rely on.
wine_prefix_create() {
  rm -rf "$WINEPREFIX"
  DISPLAY= wineboot -i >/dev/null 2>&1
  wineserver -w
  _reg="$(mktemp --suffix=.reg)"
  # Map the skin's font families to the CJK font of the machine. Xvfb runs no window manager:
  # with managed windows Wine waits 2 s for one at every hide.
  # No debugger for a program that crashes: Wine's own (winedbg) prints a backtrace and ends the
  # program with exit code 0, so a crash on a thread of its own passed as success. Without one,
  # the program ends with the exception's code (0xC0000005: exit code 5), as on Windows without
  # a debugger, after Wine's line "wine: Unhandled ... at address ...".
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
    '"微软雅黑"="WenQuanYi Micro Hei"' \
    '"Microsoft YaHei"="WenQuanYi Micro Hei"' \
    '"Microsoft YaHei UI"="WenQuanYi Micro Hei"' \
    '"宋体"="WenQuanYi Micro Hei"' \
    '"SimSun"="WenQuanYi Micro Hei"' \
    '"Tahoma"="WenQuanYi Micro Hei"' \
    '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' \
    '"Debugger"=""' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' \
    '"Managed"="N"' '' > "$_reg.txt"
  iconv -f UTF-8 -t UTF-16LE "$_reg.txt" | { printf '\377\376'; cat; } > "$_reg"
  _ok=0
  DISPLAY= wine regedit /S "$_reg" >/dev/null 2>&1 && _ok=1
  wineserver -w
  rm -f "$_reg" "$_reg.txt"
  # A prefix without its settings would pass as settled and show boxes for Chinese text; it is
  # made again by the next start instead.
  if [ "$_ok" = 1 ] && grep -q 'WenQuanYi Micro Hei' "$WINEPREFIX/system.reg" 2>/dev/null &&
     grep -q '^"Debugger"=""' "$WINEPREFIX/system.reg"; then
    touch "$WINEPREFIX/$WINE_PREFIX_SETTLED"
  else
    echo "wine-env: the settings of $WINEPREFIX could not be written" >&2
    return 1
  fi
}

# wine_loader PATH: every "wine" started from this environment (scripts, CTest's emulator, the
# end-to-end session, wineboot) runs PATH, whatever /usr/bin/wine would pick. With wine32
# installed, /usr/bin/wine takes the 32-bit loader, which on these machines runs under
# emulation and turns each 64-bit test start into a minute.
wine_loader() {
  _wl="$_wb/wine/loader"
  mkdir -p "$_wl"
  # Scripts, not symbolic links: Wine re-executes itself (to reserve its address space, and
  # always while a new prefix is made) under the name it was started by, looked up beside the
  # real loader, where "wine" is the 32-bit loader once wine32 is installed.
  # Tests run in parallel and each sources this: replace a script only when it runs another
  # loader, through a rename, so that no process ever finds the name missing.
  _body="$(printf '#!/bin/sh\nexec %s "$@"' "$1")"
  for _n in wine wine-stable; do
    [ ! -L "$_wl/$_n" ] && [ "$(cat "$_wl/$_n" 2>/dev/null)" = "$_body" ] && continue
    printf '%s\n' "$_body" > "$_wl/$_n.$$" && chmod 755 "$_wl/$_n.$$" && mv -fT "$_wl/$_n.$$" "$_wl/$_n"
  done
  export WINELOADER="$1"
  case ":$PATH:" in *":$_wl:"*) ;; *) export PATH="$_wl:$PATH" ;; esac
}

# wine_set_dpi DPI: the display scale of the current prefix (96 = 100 %), as winecfg sets it.
# Wine reads it when a process starts: programs started afterwards see it, the wineserver can
# keep running.
wine_set_dpi() {
  wine_again DISPLAY= wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f
}

# wine_again COMMAND...: runs a setting that may be made twice, once more if it failed. A Wine
# program started about when the prefix's wineserver ends (some 2 s after its last program) now
# and then ends at once, with exit code 1 and not a word. The output of a second failure is
# shown.
wine_again() {
  _wa_out="$(env "$@" 2>&1)" && return 0
  _wa_out="$(env "$@" 2>&1)" && return 0
  printf '%s\n' "$_wa_out" >&2
  return 1
}
