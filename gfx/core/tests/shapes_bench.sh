#!/usr/bin/env bash
# Polygon, ellipse and nib throughput of the engine (gfx_shapes_bench under Wine) beside ImageMagick
# drawing the same shapes on an image of the same size.  Not a test: run by hand after a win64 build.
#   gfx/core/tests/shapes_bench.sh [repeats, default 3]
# ImageMagick is used when installed (it is not part of the project's setup); it runs single-threaded,
# as the engine does.  Its times are best of three, less the time of creating the blank image.
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
bench="$top/build/win64/bin/gfx_shapes_bench.exe"
repeats="${1:-3}"
[ -f "$bench" ] || { echo "build the win64 tree first ($bench)" >&2; exit 1; }
. "$top/scripts/bench-lib.sh"
bench_work gfx-shapes-bench
bench_wine

echo "== engine (gfx_shapes_bench, win64 under Wine)"
"$WINE64" "$bench" "$repeats" "$(winepath -w "$work")" | tr -d '\r'

# Best of three wall-clock runs of a command, in seconds.
best() { bench_seconds 3 "$@"; }
# "total ms; less the base ms and megapixels per second" for 24 megapixels.
rate() {
  awk -v t="$1" -v base="$2" 'BEGIN { n = t - base
    printf "%8.1f ms; less the base %8.1f ms", t * 1000, n * 1000
    if (n > 0) printf " %8.1f MP/s", 24 / n }'
}

bench_magick
if [ -n "$convert" ] && [ -s "$work/star.mvg" ]; then
  im() { "$convert" -limit thread 1 -size 6000x4000 xc:'rgb(20,30,70)' "$@" -depth 8 rgb:/dev/null; }
  echo "== ImageMagick $("$convert" -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p') (Q16; base: the blank image written out)"
  base=$(best im)
  for aa in +antialias -antialias; do
    echo "  -draw polygon (200-point star) $aa $(rate "$(best im "$aa" -fill 'rgb(255,170,40)' -draw "$(cat "$work/star.mvg")")" "$base")"
  done
  for aa in +antialias -antialias; do
    echo "  -draw ellipse 6000 x 4000 $aa  $(rate "$(best im "$aa" -fill 'rgb(255,170,40)' -draw 'ellipse 2999.5,1999.5 3000,2000 0,360')" "$base")"
  done
  s=$(best im -antialias -fill 'rgb(255,220,90)' -draw "@$work/circles.mvg")
  awk -v t="$s" -v base="$base" 'BEGIN { n = t - base; printf "  -draw circle x 10,000 (diameter 25) -antialias %8.1f ms; less the base %8.1f ms %8.1f circles/ms\n", t * 1000, n * 1000, 10000 / (n * 1000) }'
fi
