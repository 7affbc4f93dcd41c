# Sourced by scripts/bench. Figures of the whole installer, one "name: value" line each:
# start-up against a floor, the install and its unpacking share, the sizes of the deliverable,
# memory at rest and during an install, and how time and memory grow with the payload.
#
# bench_installer HOST_TREE WIN64_TREE WIN32_TREE WORK
#   HOST_TREE   native build with bin/zippack
#   WIN64_TREE  x86_64 build (setup.exe and the bench-* programs; its Wine prefix is used)
#   WIN32_TREE  i686 build (the deliverable whose sizes are reported)
#   WORK        scratch folder (emptied)
# Needs a DISPLAY. Runs in a Wine prefix of its own (WIN64_TREE/bench/wine/prefix, made on first
# use): the installs register the product (uninstall entry, shortcuts), which the tests' prefix
# must never see. Ends the Wine server that was running before. Settings:
#   STARTUP_RUNS  counted starts per start-up figure (default 10; one more start is not counted)
#   RUNS          engine runs per install figure (default 5)
#   SCALE_MB      payload archive sizes for the growth figures (default "8 64 256 1024",
#                 megabytes; 1024 needs about 6 GB of disk and 3 GB of memory for a while)
#   BENCH_ONLY    "startup": the start-up figures alone; "scale": the growth figures alone

_bench_winpath() { printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'; }

# Every figure goes through bench_figure / bench_ratio (scripts/lib/bench-figures.sh): a value
# that was not measured ends the run instead of being printed.
# _bench_fig NAME FILE KEY: the figure KEY of a bench program's output FILE, as NAME.
_bench_fig() { bench_figure "$1" "$(bench_pick "$2" "$3")"; }

# _bench_payload WORK MB: a deterministic payload folder of 36 files in 4 folders (40 entries, as
# the product's) holding MB times 1.275 MB of program-like data, and its archive, packed by the
# installer's own packer (a little under half that: 4.6 MB for 8, 490.5 MB for 1024); prints the
# archive's path.
_bench_payload() {
  _dir="$1/payload-$2mb"
  if [ ! -f "$_dir.zip" ]; then
    rm -rf "$_dir"
    python3 "$ROOT/tests/zip/make_tree.py" "$_dir" "$(( $2 * 1275000 ))" 36
    "$BENCH_HOST/bin/zippack" payload "$_dir.zip" "$_dir" >/dev/null
  fi
  printf '%s' "$_dir.zip"
}

# _bench_variant EXE ZIP OUT: a copy of EXE carrying ZIP as its payload.
_bench_variant() {
  wine "$BENCH_WIN64/bin/bench-swap-payload.exe" "$(_bench_winpath "$1")" "$(_bench_winpath "$3")" \
    "$(_bench_winpath "$2")" >/dev/null || { echo "bench: cannot make $3" >&2; return 1; }
}

# _bench_run OUT PROGRAM ARGS...: runs a bench program under Wine into OUT, or fails loudly.
_bench_run() {
  _out="$1"; shift
  wine "$@" > "$_out" 2> "$_out.err" || { echo "bench: $* failed:" >&2; cat "$_out.err" >&2; return 1; }
}

bench_installer() {
  BENCH_HOST="$1"; BENCH_WIN64="$2"; BENCH_WIN32="$3"; _work="$4"
  rm -rf "$_work"; mkdir -p "$_work"
  [ -n "${WINEPREFIX:-}" ] && { wineserver -k >/dev/null 2>&1 || true; }
  mkdir -p "$BENCH_WIN64/bench"; wine_env "$BENCH_WIN64/bench"
  wineserver -p 2>/dev/null || true
  _sruns="${STARTUP_RUNS:-10}"
  _runs="${RUNS:-5}"
  _bin="$BENCH_WIN64/bin"
  _setup="$_bin/setup.exe"
  # The window size of the installer's layout, for the floor.
  _size="$(grep -o '<Window[^>]*size="[0-9]*,[0-9]*"' "$ROOT/resources/skin/main.xml" | sed 's/.*size="\([0-9]*\),\([0-9]*\)"/\1 \2/')"
  [ -n "$_size" ] || _size="600 400"

  if [ "${BENCH_ONLY:-all}" != scale ]; then
  # ---- start-up: CreateProcess to "windowinit", against the floor
  _bench_run "$_work/start-setup" "$_bin/bench-launch.exe" startup "$_sruns" --edit-text "$(_bench_winpath "$_setup")"
  _bench_run "$_work/start-floor" "$_bin/bench-launch.exe" startup "$_sruns" "$(_bench_winpath "$_bin/bench-floor.exe")" $_size
  _bench_run "$_work/start-floorlib" "$_bin/bench-launch.exe" startup "$_sruns" "$(_bench_winpath "$_bin/bench-floor.exe")" $_size --with-libraries
  _s="$(bench_pick "$_work/start-setup" median_ms)"
  _f="$(bench_pick "$_work/start-floor" median_ms)"
  _fl="$(bench_pick "$_work/start-floorlib" median_ms)"
  echo "startup_runs: $_sruns (median, after one uncounted start)"
  bench_figure startup_setup_ms "$_s"
  _bench_fig "startup_setup_min_ms" "$_work/start-setup" min_ms
  _bench_fig "startup_setup_max_ms" "$_work/start-setup" max_ms
  _bench_fig "startup_setup_window_exists_ms" "$_work/start-setup" window_exists_median_ms
  _bench_fig "startup_setup_window_to_windowinit_ms" "$_work/start-setup" window_to_ready_median_ms
  bench_figure startup_floor_ms "$_f"
  _bench_fig "startup_floor_window_exists_ms" "$_work/start-floor" window_exists_median_ms
  bench_figure startup_floor_with_libraries_ms "$_fl"
  _bench_fig "startup_floor_with_libraries_window_exists_ms" "$_work/start-floorlib" window_exists_median_ms
  bench_ratio "startup_ratio_to_floor" "$_s" "$_f"
  bench_ratio "startup_ratio_to_floor_with_libraries" "$_s" "$_fl"
  # Where it goes: the pieces of the start-up, each cold in a fresh process; medians of 5.
  _i=0
  while [ "$_i" -lt 5 ]; do
    _bench_run "$_work/parts.$_i" "$_bin/bench-startup-parts.exe" "$(_bench_winpath "$_setup")"
    tr -d '\r' < "$_work/parts.$_i" | grep ': ' >> "$_work/parts"
    _i=$((_i + 1))
  done
  awk -F': ' '{ v[$1] = v[$1] " " $2 } END { for (k in v) { n = split(v[k], a, " "); \
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t } \
      print "startup_part_" k " " a[int((n + 1) / 2)] } }' "$_work/parts" | sort > "$_work/parts.median"
  while read -r _k _v; do bench_figure "$_k" "$_v"; done < "$_work/parts.median"

  # ---- the first complete picture: CreateProcess until the screen shows what the window
  # settles on (every image of the setup page drawn, the path field filled), the installer and
  # the floor started in turn, each compared with its own settled picture read from the screen.
  _bench_run "$_work/first-paint" "$_bin/bench-launch.exe" paint "$_sruns" "$(_bench_winpath "$_setup")" \
    -- "$(_bench_winpath "$_bin/bench-floor.exe")" $_size
  _fp="$(bench_pick "$_work/first-paint" setup_first_paint_median_ms)"
  _ff="$(bench_pick "$_work/first-paint" floor_first_paint_median_ms)"
  echo "startup_first_paint_runs: $_sruns each, interleaved (median, after one uncounted start of each)"
  bench_figure startup_first_paint_ms "$_fp"
  _bench_fig "startup_first_paint_min_ms" "$_work/first-paint" setup_first_paint_min_ms
  _bench_fig "startup_first_paint_max_ms" "$_work/first-paint" setup_first_paint_max_ms
  _bench_fig "startup_first_paint_window_visible_ms" "$_work/first-paint" setup_window_visible_median_ms
  bench_figure startup_floor_first_paint_ms "$_ff"
  _bench_fig "startup_floor_first_paint_min_ms" "$_work/first-paint" floor_first_paint_min_ms
  _bench_fig "startup_floor_first_paint_max_ms" "$_work/first-paint" floor_first_paint_max_ms
  _bench_fig "startup_floor_first_paint_window_visible_ms" "$_work/first-paint" floor_window_visible_median_ms
  bench_ratio "startup_first_paint_ratio_to_floor" "$_fp" "$_ff"
  _bench_fig "startup_first_paint_median_of_pair_ratios" "$_work/first-paint" first_paint_median_of_pair_ratios
  _bench_fig "startup_first_paint_screen_probe_ms" "$_work/first-paint" probe_ms
  if [ "${BENCH_ONLY:-all}" = startup ]; then
    wineserver -k >/dev/null 2>&1 || true
    return 0
  fi

  # ---- install: the engine on the default payload and on the 8 MB one
  _p8="$(_bench_payload "$_work" 8)"
  _bench_variant "$_setup" "$_p8" "$_work/setup-8mb.exe"
  _bench_run "$_work/engine-default" "$_bin/bench-install.exe" "$(_bench_winpath "$_setup")" 'C:\bench-engine' "$_runs"
  _bench_run "$_work/engine-8" "$_bin/bench-install.exe" "$(_bench_winpath "$_work/setup-8mb.exe")" 'C:\bench-engine' "$_runs"
  echo "install_runs: $_runs (median)"
  for _v in default:engine-default 8mb:engine-8; do
    _n="${_v%%:*}"; _f="$_work/${_v##*:}"
    _bench_fig "install_${_n}_payload_bytes" "$_f" payload_bytes
    _bench_fig "install_${_n}_entries" "$_f" payload_entries
    _bench_fig "install_${_n}_unpacked_bytes" "$_f" unpacked_bytes
    _bench_fig "install_${_n}_ms" "$_f" install_ms
    _bench_fig "install_${_n}_payload_copy_ms" "$_f" payload_copy_ms
    _bench_fig "install_${_n}_payload_commit_ms" "$_f" payload_commit_ms
    _bench_fig "install_${_n}_payload_memcpy_ms" "$_f" payload_memcpy_ms
    _bench_fig "install_${_n}_unzip_ms" "$_f" unzip_ms
    _bench_fig "install_${_n}_unzip_share" "$_f" unzip_share
    _bench_fig "install_${_n}_inflate_floor_ms" "$_f" inflate_floor_ms
    _bench_fig "install_${_n}_inflate_crc_floor_ms" "$_f" inflate_crc_floor_ms
    _bench_fig "install_${_n}_write_floor_ms" "$_f" write_floor_ms
    _bench_fig "install_${_n}_unzip_to_inflate_crc_plus_write" "$_f" unzip_to_inflate_crc_plus_write
  done

  # ---- size of the deliverable (i686)
  _exe32="$BENCH_WIN32/bin/setup.exe"
  _skin="$BENCH_WIN32/resources/skin.zip"
  _pay="$BENCH_WIN32/resources/payload.zip"
  _min="$_work/minimal"; mkdir -p "$_min"; : > "$_min/kavro.exe"; : > "$_min/unins000.exe"
  "$BENCH_HOST/bin/zippack" payload "$_work/minimal.zip" "$_min" >/dev/null
  _bench_variant "$_exe32" "$_work/minimal.zip" "$_work/setup32-minimal.exe"
  _e="$(stat -c %s "$_exe32")"; _k="$(stat -c %s "$_skin")"; _p="$(stat -c %s "$_pay")"
  _em="$(stat -c %s "$_work/setup32-minimal.exe")"; _m="$(stat -c %s "$_work/minimal.zip")"
  bench_figure size_setup_exe_i686_bytes "$_e"
  bench_figure size_skin_zip_bytes "$_k"
  bench_figure size_payload_zip_bytes "$_p"
  bench_figure size_engine_bytes "$(( _e - _k - _p ))"
  bench_ratio "size_engine_to_archives" "$(( _e - _k - _p ))" "$(( _k + _p ))"
  # The sections of the program as linked (.rsrc holds both archives besides the icon, the
  # version block and the manifest).
  _sections="$(i686-w64-mingw32-objdump -h "$_exe32" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }')"
  [ -n "$_sections" ] || bench_fail "no sections read from $_exe32"
  echo "$_sections" | while read -r _name _hex; do
    _name="$(echo "$_name" | tr -d '.' | sed 's/eh_fram$/eh_frame/')"
    bench_figure "size_section_${_name}_bytes" "$(printf '%d' "0x$_hex")"
  done || exit 1
  bench_figure size_setup_exe_i686_minimal_payload_bytes "$_em"
  bench_figure size_minimal_payload_zip_bytes "$_m"
  bench_figure size_engine_minimal_payload_bytes "$(( _em - _k - _m ))"

  # ---- memory at rest on the setup page
  _bench_fig "memory_setup_page_rest_kb" "$_work/start-setup" rest_working_set_kb
  fi

  # ---- growth: setup.exe driven through its window, payloads of growing size
  _first=""; _last=""
  for _mb in ${SCALE_MB:-8 64 256 1024}; do
    _zip="$(_bench_payload "$_work" "$_mb")"
    _exe="$_work/setup-${_mb}mb.exe"
    [ -f "$_exe" ] || _bench_variant "$_setup" "$_zip" "$_exe"
    _bench_run "$_work/ui-$_mb" "$_bin/bench-launch.exe" install "C:\\bench-ui-$_mb" "$(_bench_winpath "$_exe")"
    _bench_run "$_work/engine-scale-$_mb" "$_bin/bench-install.exe" "$(_bench_winpath "$_exe")" 'C:\bench-engine' "$_runs"
    rm -rf "$WINEPREFIX/drive_c/bench-ui-$_mb" "$WINEPREFIX/drive_c/bench-engine"
    _rest="$(bench_pick "$_work/ui-$_mb" rest_working_set_kb)"
    _peak="$(bench_pick "$_work/ui-$_mb" peak_working_set_kb)"
    bench_check "scale_${_mb}mb_rest_working_set_kb" "$_rest"
    bench_check "scale_${_mb}mb_peak_working_set_kb" "$_peak"
    _zb="$(stat -c %s "$_zip")"
    if [ -z "$_first" ]; then
      _first="$_mb"; _peak0="$_peak"; _zb0="$_zb"
      bench_figure "memory_setup_page_rest_${_mb}mb_kb" "$_rest"
      bench_figure "memory_install_${_mb}mb_peak_kb" "$_peak"
    fi
    _last="$_mb"
    bench_figure "scale_${_mb}mb_payload_bytes" "$_zb"
    _bench_fig "scale_${_mb}mb_unpacked_bytes" "$_work/engine-scale-$_mb" unpacked_bytes
    _bench_fig "scale_${_mb}mb_install_engine_ms" "$_work/engine-scale-$_mb" install_ms
    _bench_fig "scale_${_mb}mb_unzip_ms" "$_work/engine-scale-$_mb" unzip_ms
    _bench_fig "scale_${_mb}mb_install_window_ms" "$_work/ui-$_mb" install_ms
    bench_figure "scale_${_mb}mb_rest_working_set_kb" "$_rest"
    bench_figure "scale_${_mb}mb_peak_working_set_kb" "$_peak"
    bench_ratio "scale_${_mb}mb_peak_over_rest_per_payload_byte" "$(( (_peak - _rest) * 1024 ))" "$_zb"
  done
  # Growth of the peak from the smallest to the largest payload, per byte of payload added.
  if [ "$_first" != "$_last" ]; then
    bench_ratio "scale_peak_growth_per_payload_byte" "$(( (_peak - _peak0) * 1024 ))" "$(( _zb - _zb0 ))"
  fi
  wineserver -k >/dev/null 2>&1 || true
}
