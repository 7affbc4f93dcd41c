# Sourced by scripts/run, scripts/test and scripts/bench: installs what is missing, then builds.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev zlib1g-dev libdeflate-dev file
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libz-mingw-w64-dev googletest wine wine64 xvfb xauth x11-apps x11-utils xdotool imagemagick
  fonts-wqy-microhei unzip zip p7zip-full libarchive-tools util-linux python3 git openssl osslsigncode locales"

ensure_packages() {
  missing=""
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "setup: installing$missing"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

# ensure_win32_runtime: what the tests of the i686 build need here: the 32-bit Wine loader
# (wine32, an i386 package) and, since this kernel runs no 32-bit Linux program itself, qemu's
# i386 emulator registered with binfmt_misc for i386 ELF files. Returns 1 after one plain line
# when the machine refuses any of it; the 64-bit tests do not depend on it.
WIN32_PACKAGES="wine32:i386 qemu-user-static"
I386_ELF_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_ELF_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
ensure_win32_runtime() {
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  missing=""
  for p in $WIN32_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    if ! { dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386; } ||
       ! $SUDO apt-get update -qq ||
       ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null; then
      echo "setup: cannot install$missing; the 32-bit (win32) tests are skipped"; return 1
    fi
  fi
  bm=/proc/sys/fs/binfmt_misc
  [ -e "$bm/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$bm" 2>/dev/null || true
  # A handler that runs i386 programs through qemu will do (the package may have registered
  # its own); one that was switched off is switched on.
  handler=""
  for e in "$bm"/*; do
    grep -qs "^interpreter .*qemu-i386" "$e" && { handler="$e"; break; }
  done
  if [ -z "$handler" ]; then
    printf ':qemu-i386:M::%s:%s:/usr/bin/qemu-i386-static:FP\n' "$I386_ELF_MAGIC" "$I386_ELF_MASK" |
      $SUDO tee "$bm/register" >/dev/null 2>&1 || true
  elif ! grep -qx enabled "$handler"; then
    echo 1 | $SUDO tee "$handler" >/dev/null 2>&1 || true
  fi
  if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "setup: this machine refuses to run 32-bit programs (binfmt_misc registration of qemu-i386); the 32-bit (win32) tests are skipped"
    return 1
  fi
}

# build_all: the host tree, then the Windows trees named in BUILD_TREES (default both).
build_all() {
  jobs="$(nproc)"
  cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/host -j "$jobs"
  for arch in ${BUILD_TREES:-win32:i686 win64:x86_64}; do
    tree="${arch%%:*}"; cpu="${arch##*:}"
    cmake -S . -B "build/$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$cpu.cmake" ${CMAKE_EXTRA_ARGS:-} >/dev/null
    cmake --build "build/$tree" -j "$jobs"
  done
}

# start_xvfb: a private X server for GUI tests on a display of its own (scripts/lib/start-xvfb);
# sets DISPLAY and XVFB_PID.
start_xvfb() {
  _xvfb="$(sh "$ROOT/scripts/lib/start-xvfb")" || { echo "setup: no private X server" >&2; return 1; }
  XVFB_PID="${_xvfb#* }"
  DISPLAY="${_xvfb% *}"
  export DISPLAY
}
