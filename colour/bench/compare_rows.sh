#!/usr/bin/env bash
# Times the peers of colour_rows_bench (not a test) on a 6000 x 4000 RGB image: ImageMagick's
# separation (-colorspace CMYK) and libvips' profile transform from sRGB to a CMYK profile
# (icc_transform), each beside a plain copy through the same tool. Needs vips (libvips-tools),
# ImageMagick 6 (imagemagick), colord-data (sRGB) and a CMYK profile (ghostscript's, or the file
# given as the second argument), installed by hand; the images live on a RAM disk.
#   compare_rows.sh [repeats] [cmyk.icc]
set -euo pipefail
reps="${1:-3}"
cmyk="${2:-/usr/share/color/icc/ghostscript/default_cmyk.icc}"
srgb=/usr/share/color/icc/colord/sRGB.icc
im=convert-im6.q16
command -v vips >/dev/null && command -v "$im" >/dev/null || { echo "compare_rows.sh: needs vips and $im" >&2; exit 2; }
[ -f "$srgb" ] && [ -f "$cmyk" ] || { echo "compare_rows.sh: needs $srgb and $cmyk" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/rowsbench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
best() {  # best wall time in ms of a command over the repeats
  local b=999999 t0 t1 ms
  for _ in $(seq "$reps"); do
    t0=$(date +%s%N); "$@" >/dev/null 2>"$dir/err" || { echo "failed: $* ($(cat "$dir/err"))" >&2; exit 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
mps() { awk -v ms="$1" 'BEGIN { printf "%8.1f Mpx/s (%d ms)", 24 / (ms / 1000), ms }'; }
vips gaussnoise "$dir/n1.v" 6000 4000 --mean 128 --sigma 60
vips gaussnoise "$dir/n2.v" 6000 4000 --mean 128 --sigma 60
vips gaussnoise "$dir/n3.v" 6000 4000 --mean 128 --sigma 60
vips bandjoin "$dir/n1.v $dir/n2.v $dir/n3.v" "$dir/a0.v"
vips cast "$dir/a0.v" "$dir/a1.v" uchar
vips copy "$dir/a1.v" "$dir/a.v" --interpretation srgb
vips copy "$dir/a.v" "$dir/a.tif"
$im "$dir/a.tif" "$dir/a.mpc"
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export VIPS_CONCURRENCY="${threads:-$(nproc)}" MAGICK_THREAD_LIMIT="${threads:-$(nproc)}"
  echo "--- $label"
  echo "convert copy (floor)                 $(mps "$(best $im "$dir/a.mpc" "$dir/o.mpc")")"
  echo "convert -colorspace CMYK             $(mps "$(best $im "$dir/a.mpc" -colorspace CMYK "$dir/o.mpc")")"
  echo "vips copy (floor)                    $(mps "$(best vips copy "$dir/a.v" "$dir/o.v")")"
  echo "vips icc_transform sRGB -> CMYK      $(mps "$(best vips icc_transform "$dir/a.v" "$dir/o.v" "$cmyk" --input-profile "$srgb")")"
done
