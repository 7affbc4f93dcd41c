# Sourced by scripts/bench: the packer against Info-ZIP's zip on one large product folder.
#   bench_pack HOST_TREE WORK
# The folder: scripts/lib/make-product.py, about 185 MB of Windows programs and libraries from
# Debian's packages, documentation text, names in several scripts, empty folders. Each tool packs
# it PACK_RUNS times (default 3, median in milliseconds, wall clock around the process, the
# folder read once before so that every tool finds it in the page cache): zippack as the build
# runs it (every core) and on one thread, `zip -r -q -6` and `zip -r -q -9`. Every archive must
# unpack with unzip to the folder itself, or the figures compare different work.
bench_pack() {
  bp_host="$1"; bp_work="$2"
  rm -rf "$bp_work"; mkdir -p "$bp_work"
  python3 "$ROOT/scripts/lib/make-product.py" "$bp_work/product" > "$bp_work/product.out" ||
    bench_fail "make-product.py failed"
  find "$bp_work/product" -type f -exec cat {} + > /dev/null
  bp_runs="${PACK_RUNS:-3}"

  # bp_time NAME ARCHIVE COMMAND...: runs COMMAND in the folder bp_runs times; prints the median ms.
  bp_time() {
    bp_name="$1"; bp_zip="$2"; shift 2
    : > "$bp_work/$bp_name.samples"
    bp_i=0
    while [ "$bp_i" -lt "$bp_runs" ]; do
      rm -f "$bp_zip"
      bp_t0="$(date +%s%N)"
      (cd "$bp_work/product" && "$@" >/dev/null) || bench_fail "$bp_name failed in run $bp_i"
      bp_t1="$(date +%s%N)"
      echo "$(( (bp_t1 - bp_t0) / 1000 ))" | awk '{ printf "%.1f\n", $1 / 1000 }' >> "$bp_work/$bp_name.samples"
      bp_i=$((bp_i + 1))
    done
    sort -n "$bp_work/$bp_name.samples" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
  }
  bp_zippack="$(cd "$bp_host/bin" && pwd)/zippack"
  ours_ms="$(bp_time zippack "$bp_work/zippack.zip" "$bp_zippack" payload "$bp_work/zippack.zip" .)"
  ours1_ms="$(ZIPPACK_THREADS=1 bp_time zippack-1 "$bp_work/zippack-1.zip" "$bp_zippack" payload "$bp_work/zippack-1.zip" .)"
  zip6_ms="$(bp_time zip6 "$bp_work/zip6.zip" zip -r -q -6 "$bp_work/zip6.zip" .)"
  zip9_ms="$(bp_time zip9 "$bp_work/zip9.zip" zip -r -q -9 "$bp_work/zip9.zip" .)"
  cmp -s "$bp_work/zippack.zip" "$bp_work/zippack-1.zip" ||
    bench_fail "zippack on one thread and on every core made different archives"
  for bp_name in zippack zip6 zip9; do
    rm -rf "$bp_work/$bp_name.out"
    unzip -q "$bp_work/$bp_name.zip" -d "$bp_work/$bp_name.out" || bench_fail "unzip of $bp_name.zip failed"
    diff -r "$bp_work/product" "$bp_work/$bp_name.out" > /dev/null ||
      bench_fail "$bp_name.zip does not unpack to the folder"
    rm -rf "$bp_work/$bp_name.out"
  done

  bench_figure pack_folder_files "$(bench_pick "$bp_work/product.out" files)"
  bench_figure pack_folder_bytes "$(bench_pick "$bp_work/product.out" bytes)"
  echo "pack_folder_sha256: $(bench_pick "$bp_work/product.out" sha256)"
  echo "pack_runs_per_figure: $bp_runs (median)"
  bench_figure pack_zippack_threads "$(nproc)"
  bench_figure pack_zippack_ms "$ours_ms"
  bench_figure pack_zippack_one_thread_ms "$ours1_ms"
  bench_figure pack_zip6_ms "$zip6_ms"
  bench_figure pack_zip9_ms "$zip9_ms"
  bench_figure pack_zippack_bytes "$(stat -c %s "$bp_work/zippack.zip")"
  bench_figure pack_zip6_bytes "$(stat -c %s "$bp_work/zip6.zip")"
  bench_figure pack_zip9_bytes "$(stat -c %s "$bp_work/zip9.zip")"
  bench_ratio pack_time_ratio_to_zip6 "$ours_ms" "$zip6_ms"
  bench_ratio pack_one_thread_time_ratio_to_zip6 "$ours1_ms" "$zip6_ms"
  bench_figure pack_size_ratio_to_zip6 "$(awk -v a="$(stat -c %s "$bp_work/zippack.zip")" \
    -v b="$(stat -c %s "$bp_work/zip6.zip")" 'BEGIN { printf "%.4f", a / b }')"
  rm -rf "$bp_work/product"
}
