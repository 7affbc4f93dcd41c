# Sourced by scripts/bench. A figure is printed only when it was measured: a step that failed,
# a missing value, a zero or negative one or a ratio to one of them ends the run with a failure.

# bench_fail MESSAGE...: ends the benchmark run.
bench_fail() { echo "bench: $*" >&2; exit 1; }

# bench_check WHAT VALUE: VALUE must be a number above zero.
bench_check() {
  case "$2" in
    '' | *[!0-9.]* | .* | *.*.*) bench_fail "$1: no figure (\"$2\")" ;;
  esac
  awk -v v="$2" 'BEGIN { exit !(v > 0) }' || bench_fail "$1: $2 is no measurement"
}

# bench_figure NAME VALUE: prints "NAME: VALUE".
bench_figure() { bench_check "$1" "$2"; echo "$1: $2"; }

# bench_ratio NAME A B: prints "NAME: A/B" with two decimals.
bench_ratio() {
  bench_check "$1" "$2"; bench_check "$1" "$3"
  _r="$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')"
  bench_figure "$1" "$_r"
}

# bench_pick FILE KEY: the value of "KEY: value" (or "KEY value") in FILE; empty if none.
bench_pick() { tr -d '\r' < "$1" | awk -v k="$2" '$1 == k ":" || $1 == k { print $2; exit }'; }
