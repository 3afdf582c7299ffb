#!/usr/bin/env bash
# Times NUX3QX_PX rendering a texture in the host program (`fhost bench NUX3QX_PX.8bf --size WxH`,
# no dialog, the final rendering at four points a pixel): with the texture process's defaults and
# with a stored texture of two cellular layers (the tests' nx_px_texture helper writes it), beside
# `vips perlin` and `vips worley` making a noise picture of the same size, pinned to the same core,
# one thread each. Not a test: run it by hand on a quiet machine.
#
#   effects/px/bench/px_host_bench.sh [--size WxH] [--repeat N] [--core N]
#
# fhost's time is the filter's calls only (median of N runs, the picture already in memory), and
# beside it what users run: a whole `fhost run` process writing the texture to a file (best of N). A
# vips time is the whole command's wall time (best of N) writing its own format on a RAM disk.
# Needs vips (libvips-tools), installed by hand on this machine.
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"

size="6000x4000" repeat=3 core=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --core) core="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "px_host_bench: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
command -v vips >/dev/null || { echo "px_host_bench: needs vips (libvips-tools)" >&2; exit 2; }

. "$top/scripts/bench-lib.sh"
bench_fhost px-bench
pin=(taskset -c "$core")
command -v taskset >/dev/null 2>&1 || pin=()
export VIPS_CONCURRENCY=1
w="${size%x*}" h="${size#*x}"
mp=$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.2f", w * h / 1e6 }')
echo "picture: ${w} x ${h} RGB (${mp} MP); core $core; $repeat runs each; one thread"
[ -r /proc/loadavg ] && echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

best() {  # best wall time in ms of a command over the runs
  local b=999999999 t0 t1 ms
  for _ in $(seq "$repeat"); do
    t0=$(date +%s%N); "${pin[@]}" "$@" >/dev/null 2>"$work/err" || { echo "failed: $* ($(cat "$work/err"))" >&2; exit 1; }
    t1=$(date +%s%N); ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
perlin=$(best vips perlin "$work/perlin.v" "$w" "$h")
worley=$(best vips worley "$work/worley.v" "$w" "$h")
echo "vips perlin: ${perlin} ms; vips worley: ${worley} ms"
echo
printf '| %-16s | %-18s | %-8s | %-13s | %-14s | %-14s |\n' texture "fhost bench median" "MP/s" "fhost run" "/ vips perlin" "/ vips worley"
printf '|%s|%s|%s|%s|%s|%s|\n' ------------------ -------------------- ---------- --------------- ---------------- ----------------
for texture in default cellular; do
  mods="$work/$texture"
  mkdir "$mods"
  cp "$bin/NUX3QXHUB.dll" "$bin/NUX3QX_PX.8bf" "$mods/"
  "$WINE64" "$bin/nx_px_texture.exe" "$(winpath "$mods")" "$texture" >/dev/null
  line=$("${pin[@]}" "$WINE64" "$bin/fhost.exe" bench "$(winpath "$mods/NUX3QX_PX.8bf")" --size "$size" \
    --repeat "$repeat" 2>/dev/null | tr -d '\r' | grep 'median')
  ms=$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$line")
  rate=$(sed -n 's/.*| \([0-9.]*\) MP\/s.*/\1/p' <<<"$line")
  run_ms=$(best "$WINE64" "$bin/fhost.exe" run "$(winpath "$mods/NUX3QX_PX.8bf")" --size "$size" \
             --out "$(winpath "$work/out.ppm")")
  printf '| %-16s | %15s ms | %8s | %10s ms | %14s | %14s |\n' "$texture" "$ms" "$rate" "$run_ms" \
    "$(awk -v a="$ms" -v b="$perlin" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$ms" -v b="$worley" 'BEGIN { printf "%.2f", a / b }')"
done
