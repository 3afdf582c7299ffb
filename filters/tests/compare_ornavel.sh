#!/usr/bin/env bash
# Times tilings of other tools beside ornavel_run_bench (not a test): a square tile a third of the
# picture's height (Ornavel's default patch) laid over a 6000 x 4000 RGB picture, opaque and at
# 50 % opacity, with vips (replicate, then composite over the picture) and ImageMagick (-tile).
# Neither mirrors nor turns the patch, nor feathers seams: their times are the floor of a plain
# repeat-and-blend. Needs vips and ImageMagick 6 installed by hand; works on a RAM disk.
#   compare_ornavel.sh [repeats] [WxH]
set -euo pipefail
reps="${1:-3}"
size="${2:-6000x4000}"
w="${size%x*}"; h="${size#*x}"
side=$(( h / 3 ))
command -v vips >/dev/null || { echo "compare_ornavel.sh: needs vips" >&2; exit 2; }
command -v convert >/dev/null || { echo "compare_ornavel.sh: needs ImageMagick's convert" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/ornavel.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
best() {  # best wall time in ms of a command over the repeats
  local b=999999 t0 t1 ms
  for _ in $(seq "$reps"); do
    t0=$(date +%s%N); "$@" >/dev/null 2>"$dir/err" || { echo "failed: $* ($(cat "$dir/err"))" >&2; exit 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
mp() { awk -v ms="$1" -v w="$w" -v h="$h" 'BEGIN { printf "%6.1f MP/s", w * h / 1e6 / (ms / 1000) }'; }
report() { printf '%-52s %6d ms %s\n' "$1" "$2" "$(mp "$2")"; }

convert -size "${w}x${h}" plasma:fractal -depth 8 "$dir/base.ppm"
vips copy "$dir/base.ppm" "$dir/base.v"
convert "$dir/base.ppm" "$dir/base.mpc"
vips extract_area "$dir/base.v" "$dir/tile.v" $(( (w - side) / 2 )) $(( (h - side) / 2 )) "$side" "$side"
vips bandjoin_const "$dir/tile.v" "$dir/tile50.v" 128
vips copy "$dir/tile.v" "$dir/tile.ppm"
convert "$dir/tile.ppm" "$dir/tile.mpc"
across=$(( (w + side - 1) / side )); down=$(( (h + side - 1) / side ))

vips_tile() {  # $1 the tile, $2 the output: replicate, cut to the picture, composite over it
  vips replicate "$1" "$dir/rep.v" "$across" "$down"
  vips extract_area "$dir/rep.v" "$dir/cut.v" 0 0 "$w" "$h"
  vips composite2 "$dir/base.v" "$dir/cut.v" "$2" over
}
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export VIPS_CONCURRENCY="${threads:-$(nproc)}" MAGICK_THREAD_LIMIT="${threads:-$(nproc)}"
  echo "--- $label, ${w}x${h} rgb, tile ${side}x${side}"
  report "vips copy (floor)" "$(best vips copy "$dir/base.v" "$dir/o.v")"
  report "vips replicate + composite, opaque" "$(best vips_tile "$dir/tile.v" "$dir/o.v")"
  report "vips replicate + composite, 50 %" "$(best vips_tile "$dir/tile50.v" "$dir/o.v")"
  report "convert copy (floor)" "$(best convert "$dir/base.mpc" "$dir/o.mpc")"
  report "composite -tile, opaque" "$(best composite -tile "$dir/tile.mpc" "$dir/base.mpc" "$dir/o.mpc")"
  report "composite -dissolve 50 -tile" "$(best composite -dissolve 50 -tile "$dir/tile.mpc" "$dir/base.mpc" "$dir/o.mpc")"
done
