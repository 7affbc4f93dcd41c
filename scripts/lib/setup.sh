# Sourced by scripts/run, scripts/test and scripts/bench: installs what is missing, then builds.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev zlib1g-dev file
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libz-mingw-w64-dev googletest wine wine64 xvfb xauth x11-apps x11-utils xdotool imagemagick
  fonts-wqy-microhei unzip libarchive-tools util-linux python3 git openssl osslsigncode locales"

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

build_all() {
  jobs="$(nproc)"
  cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/host -j "$jobs"
  for arch in win32:i686 win64:x86_64; do
    tree="${arch%%:*}"; cpu="${arch##*:}"
    cmake -S . -B "build/$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$cpu.cmake" ${CMAKE_EXTRA_ARGS:-} >/dev/null
    cmake --build "build/$tree" -j "$jobs"
  done
}

# start_xvfb: a private X server for GUI tests, unless one is given in XVFB_DISPLAY.
start_xvfb() {
  for n in $(seq 91 140); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$XVFB_PID" 2>/dev/null; then export DISPLAY=":$n"; return 0; fi
  done
  echo "setup: no free X display" >&2; return 1
}
