#!/usr/bin/env bash
# Times the work of nx_fx_bench in vips and ImageMagick (not a test): a Gaussian blur of a
# 6000 x 4000 RGBA image at the sigmas nx_fx_bench prints for radius 10 and 50 (8.34 and 41.01),
# and a colour lookup through a 256 x 1 gradient (ImageMagick -clut, vips maplut). Needs vips
# (libvips-tools) and ImageMagick 6 (imagemagick) installed by hand; both read their own formats
# from a RAM disk, and the time of a plain copy through each tool is printed as its floor.
#   compare_fx.sh [repeats]
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
. "$top/scripts/bench-lib.sh"
reps="${1:-3}"
im=convert-im6.q16
bench_needs compare_fx.sh vips "$im"
bench_work nxfx /dev/shm
best() { bench_best "$reps" "$@"; }  # best wall time in ms of a command over the repeats
vips gaussnoise "$work/n1.v" 6000 4000 --mean 128 --sigma 60
vips gaussnoise "$work/n2.v" 6000 4000 --mean 128 --sigma 60
vips black "$work/k.v" 6000 4000
vips linear "$work/k.v" "$work/o255.v" 1 255
vips bandjoin "$work/n1.v $work/n2.v $work/n1.v $work/o255.v" "$work/a0.v"
vips cast "$work/a0.v" "$work/a1.v" uchar
vips copy "$work/a1.v" "$work/a.v" --interpretation srgb
vips copy "$work/a.v" "$work/a.tif"
$im "$work/a.tif" "$work/a.mpc"
# The duotone through 0x804020 as a 256 x 1 gradient (the even entries of the 513-entry table).
$im -size 1x256 gradient:black-'#804020' -rotate 90 "$work/lo.png"
$im -size 1x256 gradient:'#804020'-white -rotate 90 "$work/hi.png"
$im "$work/lo.png" "$work/hi.png" +append -filter point -resize 256x1\! -alpha off "$work/clut.png"
vips copy "$work/clut.png" "$work/clut3.v"
vips identity "$work/id.v"
vips bandjoin "$work/clut3.v $work/id.v" "$work/clut.v"  # alpha maps to itself
for threads in 1 ""; do
  bench_threads "$threads"
  echo "--- $label"
  echo "vips copy (floor)                     $(best vips copy "$work/a.v" "$work/o.v") ms"
  for s in 8.34 41.01; do
    echo "vips gaussblur sigma $s            $(best vips gaussblur "$work/a.v" "$work/o.v" $s) ms"
  done
  echo "vips maplut through 256 x 1           $(best vips maplut "$work/a.v" "$work/o.v" "$work/clut.v") ms"
  echo "convert copy (floor)                  $(best $im "$work/a.mpc" "$work/o.mpc") ms"
  for s in 8.34 41.01; do
    echo "convert -blur 0x$s                  $(best $im "$work/a.mpc" -blur 0x$s "$work/o.mpc") ms"
  done
  echo "convert -clut 256 x 1                 $(best $im "$work/a.mpc" "$work/clut.png" -clut "$work/o.mpc") ms"
done
