# Sourced by the benchmark scripts (they are not tests: run by hand), for what they all do alike:
#   bench_needs NAME TOOL...     stops the script (status 2) unless every TOOL is installed
#   bench_work NAME [PARENT]     $work: a scratch folder under PARENT (default /tmp), removed on exit
#   bench_wine                   starts a Wine environment of the script's own, stopped on exit
#   bench_fhost NAME [PARENT]    for runs of fhost: builds the 64-bit tree, makes $work (as bench_work,
#                                default PARENT /dev/shm), starts Wine with one window kept open (so
#                                that Wine's desktop stays between the runs) and sets $bin, the folder
#                                of the build's programs
#   winpath PATH                 PATH as a Windows program names it (Z:\...)
#   bench_best RUNS COMMAND...   the best wall time of COMMAND over RUNS runs, in whole ms; a run
#                                that fails is reported with its messages and no time is printed
#   bench_seconds RUNS COMMAND...  the same in seconds
#   bench_rate SECONDS BASE      "total ms, MP/s of the total; the same less the base run" for a
#                                24-megapixel image
#   bench_threads N              exports the thread limits of vips, ImageMagick and OpenMP (N, or
#                                every core when N is empty) and names them in $label
#   bench_magick                 $convert: ImageMagick's convert (CONVERT to choose one), or empty;
#                                with room for 24-megapixel images (the distribution caps it at 256 MiB)
# $top must name the source tree before bench_wine is called.

bench_needs() {
  local name="$1" tool missing=()
  shift
  for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  local list="$*"
  echo "$name: needs ${list// / and }" >&2
  exit 2
}

bench_work() {
  work="$(mktemp -d "${2:-/tmp}/$1.XXXXXX")"
  trap bench_cleanup EXIT
}

bench_wine() {
  . "$top/scripts/wine-env.sh"
  bench_wine_started=1
  wine_env_start
}

bench_fhost() {
  "$top/scripts/build.sh" win64 >/dev/null
  bench_work "$1" "${2:-/dev/shm}"
  bench_wine
  # Wine's desktop process goes away a few seconds after its last window, and starting it again
  # can take seconds; a Windows desktop is always there.
  "$WINE64" notepad.exe >/dev/null 2>&1 &
  bench_keeper=$!
  bin="$top/build/win64/bin"
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

bench_cleanup() {
  if [ -n "${bench_keeper:-}" ]; then kill "$bench_keeper" >/dev/null 2>&1 || true; fi
  if [ -n "${bench_wine_started:-}" ]; then wine_env_stop || true; fi
  rm -rf "$work"
}

bench_best() {
  local runs="$1" b="" t0 t1 ms
  shift
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>"$work/bench-err" || { echo "failed: $* ($(cat "$work/bench-err"))" >&2; exit 1; }
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
  done
  echo "$b"
}

bench_seconds() { bench_best "$@" | awk '{ printf "%.4f", $1 / 1000 }'; }

bench_rate() {
  awk -v t="$1" -v base="$2" 'BEGIN { n = t - base
    printf "%7.1f ms %7.1f MP/s; less the base %7.1f ms", t * 1000, 24 / t, n * 1000
    if (n > 0) printf " %7.1f MP/s", 24 / n }'
}

bench_threads() {
  # nproc itself answers OMP_NUM_THREADS, which an earlier call may have set.
  local n="${1:-$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)}"
  label="all cores"
  [ -n "$1" ] && label="$1 thread"
  export VIPS_CONCURRENCY="$n" MAGICK_THREAD_LIMIT="$n" OMP_NUM_THREADS="$n"
}

bench_magick() {
  convert="${CONVERT:-/usr/bin/convert}"
  [ -x "$convert" ] || convert="$(command -v convert || true)"
  [ -n "$convert" ] || return 0
  cat >"$work/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="8GiB"/>
</policymap>
XML
  export MAGICK_CONFIGURE_PATH="$work"
}
