#!/usr/bin/env bash
# Times the work of nx_imaging_bench in vips and ImageMagick (not a test): the multiply, screen
# and difference composites of two 6000 x 4000 RGBA images, and resizing to 1500 x 1000 and up
# by 2, nearest and linear. Needs vips (libvips-tools) and ImageMagick 6 (imagemagick) installed
# by hand; both read their own formats from a RAM disk so that file work stays small, and the
# time of a plain copy through each tool is printed as its floor.
#   compare.sh [repeats]
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
. "$top/scripts/bench-lib.sh"
reps="${1:-3}"
im=convert-im6.q16
bench_needs compare.sh vips "$im"
bench_work nxbench /dev/shm
best() { bench_best "$reps" "$@"; }  # best wall time in ms of a command over the repeats
vips black "$work/z.v" 6000 4000 --bands 4
vips gaussnoise "$work/n1.v" 6000 4000 --mean 128 --sigma 60
vips gaussnoise "$work/n2.v" 6000 4000 --mean 128 --sigma 60
vips bandjoin "$work/n1.v $work/n1.v $work/n2.v $work/n2.v" "$work/a0.v"
vips bandjoin "$work/n2.v $work/n1.v $work/n2.v $work/n1.v" "$work/b0.v"
vips cast "$work/a0.v" "$work/a1.v" uchar
vips cast "$work/b0.v" "$work/b1.v" uchar
vips copy "$work/a1.v" "$work/a.v" --interpretation srgb
vips copy "$work/b1.v" "$work/b.v" --interpretation srgb
vips copy "$work/a.v" "$work/a.tif"
vips copy "$work/b.v" "$work/b.tif"
$im "$work/a.tif" "$work/a.mpc"
$im "$work/b.tif" "$work/b.mpc"
for threads in 1 ""; do
  bench_threads "$threads"
  echo "--- $label"
  echo "vips copy (floor)                 $(best vips copy "$work/a.v" "$work/o.v") ms"
  for m in multiply screen difference; do
    echo "vips composite2 $m          $(best vips composite2 "$work/b.v" "$work/a.v" "$work/o.v" $m) ms"
  done
  echo "convert copy (floor)              $(best $im "$work/a.mpc" "$work/o.mpc") ms"
  for m in Multiply Screen Difference; do
    echo "convert -compose $m -composite $(best $im "$work/b.mpc" "$work/a.mpc" -compose $m -composite "$work/o.mpc") ms"
  done
  for k in nearest linear; do
    echo "vips resize 0.25 --kernel $k    $(best vips resize "$work/a.v" "$work/o.v" 0.25 --kernel $k) ms"
    echo "vips resize 2 --kernel $k       $(best vips resize "$work/a.v" "$work/o.v" 2 --kernel $k) ms"
  done
done
