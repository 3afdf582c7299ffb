#!/usr/bin/env bash
# Times the work of nx_fx_bench in vips and ImageMagick (not a test): a Gaussian blur of a
# 6000 x 4000 RGBA image at the sigmas nx_fx_bench prints for radius 10 and 50 (8.34 and 41.01),
# and a colour lookup through a 256 x 1 gradient (ImageMagick -clut, vips maplut). Needs vips
# (libvips-tools) and ImageMagick 6 (imagemagick) installed by hand; both read their own formats
# from a RAM disk, and the time of a plain copy through each tool is printed as its floor.
#   compare_fx.sh [repeats]
set -euo pipefail
reps="${1:-3}"
im=convert-im6.q16
command -v vips >/dev/null && command -v "$im" >/dev/null || { echo "compare_fx.sh: needs vips and $im" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/nxfx.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
best() {  # best wall time in ms of a command over the repeats
  local b=999999 t0 t1 ms
  for _ in $(seq "$reps"); do
    t0=$(date +%s%N); "$@" >/dev/null 2>"$dir/err" || { echo "failed: $* ($(cat "$dir/err"))" >&2; exit 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
vips gaussnoise "$dir/n1.v" 6000 4000 --mean 128 --sigma 60
vips gaussnoise "$dir/n2.v" 6000 4000 --mean 128 --sigma 60
vips black "$dir/k.v" 6000 4000
vips linear "$dir/k.v" "$dir/o255.v" 1 255
vips bandjoin "$dir/n1.v $dir/n2.v $dir/n1.v $dir/o255.v" "$dir/a0.v"
vips cast "$dir/a0.v" "$dir/a1.v" uchar
vips copy "$dir/a1.v" "$dir/a.v" --interpretation srgb
vips copy "$dir/a.v" "$dir/a.tif"
$im "$dir/a.tif" "$dir/a.mpc"
# The duotone through 0x804020 as a 256 x 1 gradient (the even entries of the 513-entry table).
$im -size 1x256 gradient:black-'#804020' -rotate 90 "$dir/lo.png"
$im -size 1x256 gradient:'#804020'-white -rotate 90 "$dir/hi.png"
$im "$dir/lo.png" "$dir/hi.png" +append -filter point -resize 256x1\! -alpha off "$dir/clut.png"
vips copy "$dir/clut.png" "$dir/clut3.v"
vips identity "$dir/id.v"
vips bandjoin "$dir/clut3.v $dir/id.v" "$dir/clut.v"  # alpha maps to itself
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export VIPS_CONCURRENCY="${threads:-$(nproc)}" MAGICK_THREAD_LIMIT="${threads:-$(nproc)}"
  echo "--- $label"
  echo "vips copy (floor)                     $(best vips copy "$dir/a.v" "$dir/o.v") ms"
  for s in 8.34 41.01; do
    echo "vips gaussblur sigma $s            $(best vips gaussblur "$dir/a.v" "$dir/o.v" $s) ms"
  done
  echo "vips maplut through 256 x 1           $(best vips maplut "$dir/a.v" "$dir/o.v" "$dir/clut.v") ms"
  echo "convert copy (floor)                  $(best $im "$dir/a.mpc" "$dir/o.mpc") ms"
  for s in 8.34 41.01; do
    echo "convert -blur 0x$s                  $(best $im "$dir/a.mpc" -blur 0x$s "$dir/o.mpc") ms"
  done
  echo "convert -clut 256 x 1                 $(best $im "$dir/a.mpc" "$dir/clut.png" -clut "$dir/o.mpc") ms"
done
