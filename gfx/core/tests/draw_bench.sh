#!/usr/bin/env bash
# Flip and line throughput of the engine (gfx_draw_bench under Wine) beside ImageMagick and vips doing
# the same work on the same sizes.  Not a test: run by hand after a win64 build.
#   gfx/core/tests/draw_bench.sh [lines drawn by ImageMagick, default 200]
# ImageMagick and vips are used when installed (they are not part of the project's setup).  Both run
# single-threaded, as the engine does.  ImageMagick strokes a line as a polygon scanned over its
# bounding box, so it draws only the first few of the 100,000 lines and the total is extrapolated.
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
bench="$top/build/win64/bin/gfx_draw_bench.exe"
imLines="${1:-200}"
[ -f "$bench" ] || { echo "build the win64 tree first ($bench)" >&2; exit 1; }
. "$top/scripts/bench-lib.sh"
bench_work gfx-draw-bench
bench_wine

echo "== engine (gfx_draw_bench, win64 under Wine)"
"$WINE64" "$bench" 3 "$(winepath -w "$work/lines.mvg")" | sed -n '/flips/,$p'

# Best of three wall-clock runs of a command, in seconds.
best() { bench_seconds 3 "$@"; }

bench_magick
if [ -n "$convert" ]; then
  im() { "$convert" -limit thread 1 "$@"; }
  im -size 6000x4000 xc:gray +noise Random -depth 8 "$work/rgb.ppm"
  im "$work/rgb.ppm" "$work/rgb.mpc"
  im "$work/rgb.ppm" -monochrome "$work/bits.pbm"
  im "$work/bits.pbm" "$work/bits.mpc"
  echo "== ImageMagick $("$convert" -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p') (Q16, out of place; base: opening the image)"
  for kind in rgb bits; do
    base=$(best im "$work/$kind.mpc" null:)
    echo "  $kind -flip $(bench_rate "$(best im "$work/$kind.mpc" -flip null:)" "$base")"
    echo "  $kind -flop $(bench_rate "$(best im "$work/$kind.mpc" -flop null:)" "$base")"
  done
  if [ -s "$work/lines.mvg" ]; then
    awk -v n="$imLines" '/^stroke #/ && c++ < n' "$work/lines.mvg" >"$work/some.mvg"
    for aa in +antialias -antialias; do
      s=$(date +%s.%N); im "$work/rgb.mpc" "$aa" -draw "stroke-width 1 fill none $(cat "$work/some.mvg")" null:; e=$(date +%s.%N)
      awk -v s="$s" -v e="$e" -v n="$imLines" -v aa="$aa" 'BEGIN { t = e - s;
        printf "  -draw %s: %d lines in %.1f s, %.1f ms a line, 100,000 lines ~ %.0f s\n", aa, n, t, t * 1000 / n, t * 100000 / n }'
    done
  fi
fi

if command -v vips >/dev/null 2>&1 && [ -f "$work/rgb.ppm" ]; then
  export VIPS_CONCURRENCY=1
  vips copy "$work/rgb.ppm" "$work/rgb.v"
  vips copy "$work/bits.pbm" "$work/bits.v"   # one byte a pixel: vips has no one-bit format
  echo "== vips $(vips --version | sed 's/vips-//') (file to file; base: a plain copy)"
  for kind in rgb bits; do
    base=$(best vips copy "$work/$kind.v" "$work/out.v")
    echo "  $kind flip vertical   $(bench_rate "$(best vips flip "$work/$kind.v" "$work/out.v" vertical)" "$base")"
    echo "  $kind flip horizontal $(bench_rate "$(best vips flip "$work/$kind.v" "$work/out.v" horizontal)" "$base")"
  done
fi
