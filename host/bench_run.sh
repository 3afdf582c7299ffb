#!/usr/bin/env bash
# Whole runs of fhost against `vips invert` on the same files and the same core (or every core): a 24-megapixel
# picture inverted by the test filter (TestInvert.8bf), PPM in and out, then PNG in and out.
# Prints each median wall time, fhost's peak memory and the median of the paired ratios fhost / vips
# (each fhost run against the vips run right after it; the goal is 1.2 or less). Both write PNG alike:
# rows unfiltered at zlib's default level, vips' defaults. Benchmarks are not tests: run it by hand
# on a quiet machine.
#
#   host/bench_run.sh [--image FILE] [--size WxH] [--repeat N] [--core N]
#
#   --image FILE  the picture to use (any file fhost reads; default: fhost's sample picture)
#   --size WxH    size of the sample picture (default 6000x4000)
#   --repeat N    timed runs of each command (default 5; the median is printed)
#   --core N      the CPU both programs are pinned to (default 0); "all": neither is pinned, and both
#                 use every processor (fhost's pool and vips' threads)
#
# vips (Debian: libvips-tools) is the yardstick; without it only fhost's times are printed and the
# script ends with status 1. Output files are removed before every run of either program, so both
# write new files (fhost flushes a file to disk only when it replaces an existing one).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

image="" size="6000x4000" repeat=5 core=0
while [ $# -gt 0 ]; do
  case "$1" in
    --image) image="$(realpath "$2")"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --core) core="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_run: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

vips_bin="${VIPS:-vips}"  # the vips program (VIPS=path to choose another)
have_vips=1
if ! command -v "$vips_bin" >/dev/null 2>&1; then
  have_vips=0
  echo "bench_run: vips is NOT installed, so there is nothing to compare with." >&2
  echo "bench_run: install it with 'apt-get install libvips-tools' (on this machine only); fhost's times follow." >&2
fi

. "$top/scripts/bench-lib.sh"
export WINEPREFIX_OVERRIDE="${WINEPREFIX_OVERRIDE:-$top/build/wineprefix}"
mkdir -p "$WINEPREFIX_OVERRIDE"
bench_fhost fhost-bench /tmp
filter="$bin/TestInvert.8bf"
pin=(taskset -c "$core")
command -v taskset >/dev/null 2>&1 || pin=()
concurrency=(VIPS_CONCURRENCY=1)
[ "$core" = all ] && pin=() concurrency=()
fhost_cmd=("${pin[@]}" "$WINE64" "$bin/fhost.exe")
vips_cmd=(env "${concurrency[@]}" "${pin[@]}" "$vips_bin" invert)
fhost() { "${fhost_cmd[@]}" "$@"; }

# The pictures: fhost writes them (from --image, or its sample picture), so both programs read the
# same bytes.
src=(--size "$size")
[ -n "$image" ] && src=(--in "$image")
fhost run "$filter" "${src[@]}" --fresh --out "$work/in.ppm" >/dev/null
fhost run "$filter" --in "$work/in.ppm" --fresh --out "$work/in.png" >/dev/null
read -r width height < <(head -c 64 "$work/in.ppm" | sed -n 2p)
echo "picture: ${width} x ${height} ($(du -m "$work/in.ppm" | cut -f1) MB as PPM, $(du -m "$work/in.png" | cut -f1) MB as PNG); core $core; $repeat runs each"
[ -r /proc/loadavg ] && echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine makes the times vary, fhost's more: it also waits for wineserver)"

# Seconds of one run (wall clock); the command's peak memory in KB goes to $work/peak.
timed() {
  local start end
  start=$(date +%s.%N)
  if command -v /usr/bin/time >/dev/null 2>&1; then
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
  else
    "$@" >/dev/null 2>&1
    echo 0 >"$work/peak"
  fi
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# One warm-up run each: Wine starts its desktop process with the first window, and the files come
# into the page cache.
fhost run "$filter" --in "$work/in.ppm" --out "$work/warm.ppm" >/dev/null 2>&1 || true
[ $have_vips = 1 ] && "${vips_cmd[@]}" "$work/in.ppm" "$work/warm.ppm" >/dev/null 2>&1 || true

# What any fhost run costs before it reads a byte: Wine starting the process and ending it, with the
# module loaded (fhost list). No run can be faster than this.
floor=()
for i in $(seq 1 "$repeat"); do floor+=("$(timed "${fhost_cmd[@]}" list "$filter")"); done
echo "Wine's floor: $(printf '%s\n' "${floor[@]}" | median | awk '{ printf "%.2f s", $1 }') (fhost list; a trivial program under Wine takes about as long)"
echo "(FHOST_TIMING=1 in the environment makes fhost tell where the time of a run goes.)"

printf '\n| %-16s | %-24s | %-12s | %-10s | %-5s |\n' "files" "fhost run TestInvert" "vips invert" "fhost/vips" "goal"
printf '|%s|%s|%s|%s|%s|\n' "------------------" "--------------------------" "--------------" "------------" "-------"
status=0
for ext in ppm png; do
  f_times=() v_times=() ratios=() peak=0
  for i in $(seq 1 "$repeat"); do
    rm -f "$work/f.$ext" "$work/v.$ext"
    f_times+=("$(timed "${fhost_cmd[@]}" run "$filter" --in "$work/in.$ext" --out "$work/f.$ext")")
    p=$(cat "$work/peak"); [ "$p" -gt "$peak" ] && peak=$p
    if [ $have_vips = 1 ]; then
      v_times+=("$(timed "${vips_cmd[@]}" "$work/in.$ext" "$work/v.$ext")")
      ratios+=("$(awk -v f="${f_times[-1]}" -v v="${v_times[-1]}" 'BEGIN { printf "%.4f", f / v }')")
    fi
  done
  [ -s "$work/f.$ext" ] || { echo "bench_run: fhost wrote no $ext file" >&2; exit 1; }
  f=$(printf '%s\n' "${f_times[@]}" | median)
  fcol=$(printf '%.2f s (peak %d MB)' "$f" $((peak / 1024)))
  if [ $have_vips = 1 ]; then
    v=$(printf '%s\n' "${v_times[@]}" | median)
    ratio=$(printf '%s\n' "${ratios[@]}" | median | awk '{ printf "%.2f", $1 }')
    if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'; then goal="met"; else goal="MISSED"; status=1; fi
    printf '| %-16s | %-24s | %-12s | %-10s | %-6s|\n' "${ext^^} in, ${ext^^} out" "$fcol" "$(printf '%.2f s' "$v")" "$ratio" "$goal"
  else
    printf '| %-16s | %-24s | %-12s | %-10s | %-6s|\n' "${ext^^} in, ${ext^^} out" "$fcol" "no vips" "n/a" "n/a"
    status=1
  fi
done
[ $have_vips = 1 ] || echo "bench_run: no comparison was made: vips is not installed." >&2
exit $status
