#!/usr/bin/env bash
# The tile codecs (gfx_tiles_bench, win64 under Wine) beside ImageMagick writing the same images as
# LZW-compressed TIFF.  Not a test: run by hand after a win64 build.
#   gfx/tiles/bench/compare.sh [photo] [repeats, default 3]
# The photo (any file ImageMagick reads) is scaled to 6000 x 4000 (24 megapixels); without one,
# ImageMagick's plasma fractal stands in.  The benchmark writes its one-bit mask and palette image;
# ImageMagick (installed by hand, not part of the project's setup) writes the RGB photo as LZW TIFF
# (ImageMagick 6 writes no differencing predictor), the mask as a one-bit LZW TIFF and the palette
# image as a palette LZW TIFF, one thread, from a memory-mapped copy; its time to read that copy and throw it
# away is taken off.  The TIFFs are read back the same way.
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
bench="$top/build/win64/bin/gfx_tiles_bench.exe"
photo="${1:-}"
reps="${2:-3}"
[ -f "$bench" ] || { echo "build the win64 tree first ($bench)" >&2; exit 1; }
convert="${CONVERT:-$(command -v convert-im6.q16 || command -v convert || true)}"
[ -n "$convert" ] || { echo "compare.sh: needs ImageMagick (convert)" >&2; exit 2; }
work="$(mktemp -d /dev/shm/gfx-tiles-bench.XXXXXX)"
. "$top/scripts/wine-env.sh"
cleanup() { wine_env_stop || true; rm -rf "$work"; }
trap cleanup EXIT

# Room for 24-megapixel images in memory (the distribution's policy caps it at 256 MiB).
cat >"$work/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="8GiB"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH="$work"
im() { "$convert" -limit thread 1 "$@"; }
if [ -n "$photo" ]; then
  im "$photo" -resize '6000x4000!' -depth 8 "$work/photo.ppm"
else
  im -size 6000x4000 -seed 65 plasma:fractal -depth 8 "$work/photo.ppm"
fi

wine_env_start
echo "== engine (gfx_tiles_bench, win64 under Wine)"
"$WINE64" "$bench" "$reps" "$(winepath -w "$work/photo.ppm")" "$(winepath -w "$work")"

best() {   # best wall time in seconds of a command over the repeats
  local b="" s e d
  for _ in $(seq "$reps"); do
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    d=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.4f", e - s }')
    if [ -z "$b" ] || awk -v d="$d" -v b="$b" 'BEGIN { exit !(d < b) }'; then b=$d; fi
  done
  echo "$b"
}
echo "== ImageMagick $("$convert" -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p') (one thread; the time to open the image taken off)"
im "$work/photo.ppm" "$work/rgb.mpc"
im "$work/mask.pbm" "$work/mask.mpc"
im "$work/palette.ppm" -type Palette "$work/palette.mpc"   # the colour table once, untimed
row() {   # name, raw bytes, source .mpc, options..., output
  local name="$1" raw="$2" src="$3"; shift 3
  local out="${!#}" base enc dec size
  base=$(best im "$src" null:)
  enc=$(best im "$src" "$@")
  im "$out" "$work/back.mpc"
  dec=$(best im "$out" null:)
  size=$(stat -c %s "$out")
  awk -v n="$name" -v raw="$raw" -v base="$base" -v enc="$enc" -v dec="$dec" -v size="$size" 'BEGIN {
    e = enc - base; mb = raw / 1e6
    printf "%-34s %6.1f MB  encode %8.1f ms %7.1f MB/s  decode %8.1f ms %7.1f MB/s  stored %9d bytes ratio %5.2f\n",
      n, mb, e * 1000, mb / e, dec * 1000, mb / dec, size, raw / size }'
}
rgbBytes=$((6000 * 4000 * 3)); maskBytes=$((750 * 4000)); palBytes=$((6000 * 4000))
row "RGB photo: LZW TIFF" $rgbBytes "$work/rgb.mpc" -compress LZW "$work/rgb.tif"
row "one-bit mask: LZW TIFF" $maskBytes "$work/mask.mpc" -compress LZW "$work/mask.tif"
row "8-bit palette image: LZW TIFF" $palBytes "$work/palette.mpc" -compress LZW "$work/palette.tif"
