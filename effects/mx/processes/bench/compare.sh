#!/usr/bin/env bash
# Times work comparable to nx_mx_filter_bench in vips and ImageMagick (not a test), on a 6000 x 4000
# RGB image: Gaussian blurs of the sigmas the effect's radii 3, 20 and 100 come to (about 0.85 x the
# radius: 2.5, 17, 85), Sobel and ImageMagick's edge, the sigmoidal contrast and added Gaussian
# noise. ImageMagick's -gaussian-blur is a two-dimensional kernel and is timed at the small sigma
# only; -blur (separable) stands for the larger ones. Needs vips (libvips-tools) and ImageMagick 6
# (imagemagick) installed by hand; both read their own formats from a RAM disk, and the time of a
# plain copy through each tool is printed as its floor.
#   compare.sh [repeats]
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
. "$top/scripts/bench-lib.sh"
reps="${1:-2}"
im=convert-im6.q16
bench_needs compare.sh vips "$im"
bench_work nxfilter /dev/shm
best() { bench_best "$reps" "$@"; }  # best wall time in ms of a command over the repeats
vips gaussnoise "$work/n1.v" 6000 4000 --mean 128 --sigma 60
vips gaussnoise "$work/n2.v" 6000 4000 --mean 100 --sigma 50
vips bandjoin "$work/n1.v $work/n2.v $work/n1.v" "$work/a0.v"
vips cast "$work/a0.v" "$work/a1.v" uchar
vips copy "$work/a1.v" "$work/a.v" --interpretation srgb
vips copy "$work/a.v" "$work/a.tif"
$im "$work/a.tif" "$work/a.mpc"
row() { printf '%-44s %7s ms\n' "$1" "$2"; }
for threads in 1 ""; do
  bench_threads "$threads"
  echo "--- $label"
  row "vips copy (floor)" "$(best vips copy "$work/a.v" "$work/o.v")"
  for s in 2.5 17 85; do
    row "vips gaussblur $s" "$(best vips gaussblur "$work/a.v" "$work/o.v" $s)"
  done
  row "vips sobel" "$(best vips sobel "$work/a.v" "$work/o.v")"
  row "convert copy (floor)" "$(best $im "$work/a.mpc" "$work/o.mpc")"
  row "convert -gaussian-blur 0x2.5" "$(best $im "$work/a.mpc" -gaussian-blur 0x2.5 "$work/o.mpc")"
  for s in 2.5 17 85; do
    row "convert -blur 0x$s" "$(best $im "$work/a.mpc" -blur 0x$s "$work/o.mpc")"
  done
  row "convert -edge 1" "$(best $im "$work/a.mpc" -edge 1 "$work/o.mpc")"
  row "convert -sigmoidal-contrast 5x50%" "$(best $im "$work/a.mpc" -sigmoidal-contrast 5x50% "$work/o.mpc")"
  row "convert +noise Gaussian" "$(best $im "$work/a.mpc" +noise Gaussian "$work/o.mpc")"
done
