#!/usr/bin/env bash
# DisplayDrawImage throughput (gfx_display_bench under Wine) beside ImageMagick and vips reducing the
# same 24-megapixel image to 25% by nearest pixels.  Not a test: run by hand after a win64 build.
#   gfx/display/tests/display_bench.sh [repeats, default 3]
# ImageMagick and vips are used when installed (they are not part of the project's setup); both run
# single-threaded, as the engine does.
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
bench="$top/build/win64/bin/gfx_display_bench.exe"
repeats="${1:-3}"
[ -f "$bench" ] || { echo "build the win64 tree first ($bench)" >&2; exit 1; }
. "$top/scripts/bench-lib.sh"
bench_work gfx-display-bench
bench_wine

echo "== engine (gfx_display_bench, win64 under Wine)"
"$WINE64" "$bench" "$repeats"

# Best of three wall-clock runs of a command, in seconds.
best() { bench_seconds 3 "$@"; }

bench_magick
if [ -n "$convert" ]; then
  im() { "$convert" -limit thread 1 "$@"; }
  im -size 6000x4000 xc:gray +noise Random -depth 8 "$work/rgb.ppm"
  im "$work/rgb.ppm" "$work/rgb.mpc"
  echo "== ImageMagick $("$convert" -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p') (base: opening the image)"
  base=$(best im "$work/rgb.mpc" null:)
  echo "  -scale 25%  $(bench_rate "$(best im "$work/rgb.mpc" -scale 25% null:)" "$base")"
  echo "  -sample 25% $(bench_rate "$(best im "$work/rgb.mpc" -sample 25% null:)" "$base")"
fi

if command -v vips >/dev/null 2>&1 && [ -f "$work/rgb.ppm" ]; then
  export VIPS_CONCURRENCY=1
  vips copy "$work/rgb.ppm" "$work/rgb.v"
  echo "== vips $(vips --version | sed 's/vips-//') (file to file; base: a plain copy)"
  base=$(best vips copy "$work/rgb.v" "$work/out.v")
  echo "  resize 0.25 --kernel nearest $(bench_rate "$(best vips resize "$work/rgb.v" "$work/out.v" 0.25 --kernel nearest)" "$base")"
fi
