# Sourced by the release checks: builds the installer a second time in a tree of its own,
# with the resource settings of an existing tree.
#   like_settings MAIN_TREE OUT_FILE   the main tree's resource settings as an initial cache;
#                                      private, as it may hold the skin password
#   build_setup SOURCE TREE CPU CACHE [cmake -D arguments...]
#                                      configures TREE like the main trees and builds setup.exe
#                                      and what it needs, nothing else; the log is TREE.log

like_settings() {
  (umask 077
   grep -E '^(PAYLOAD_DIR|SKIN_DIR|SKIN_PASSWORD|SETUP_ICON|SETUP_VERSION[A-Z_]*):[A-Z]+=' "$1/CMakeCache.txt" |
     sed -E 's/^([A-Z_]+):[A-Z]+=(.*)$/set(\1 [==[\2]==] CACHE STRING "")/' >"$2")
}

build_setup() {
  b_src="$1"; b_tree="$2"; b_cpu="$3"; b_cache="$4"; shift 4
  if ! { cmake -S "$b_src" -B "$b_tree" -G Ninja -C "$b_cache" -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_TOOLCHAIN_FILE="$b_src/cmake/toolchain-$b_cpu.cmake" \
           -DHOST_TOOLS_DIR="$b_src/build/host" -DBUILD_TESTING=OFF "$@" &&
         cmake --build "$b_tree" -j "$(nproc)" --target setup; } >"$b_tree.log" 2>&1; then
    tail -n 40 "$b_tree.log"
    echo "FAIL: building $b_tree (log: $b_tree.log)"
    return 1
  fi
}
