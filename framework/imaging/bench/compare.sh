#!/usr/bin/env bash
# Times the work of nx_imaging_bench in vips and ImageMagick (not a test): the multiply, screen
# and difference composites of two 6000 x 4000 RGBA images, and resizing to 1500 x 1000 and up
# by 2, nearest and linear. Needs vips (libvips-tools) and ImageMagick 6 (imagemagick) installed
# by hand; both read their own formats from a RAM disk so that file work stays small, and the
# time of a plain copy through each tool is printed as its floor.
#   compare.sh [repeats]
set -euo pipefail
reps="${1:-3}"
im=convert-im6.q16
command -v vips >/dev/null && command -v "$im" >/dev/null || { echo "compare.sh: needs vips and $im" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/nxbench.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
best() {  # best wall time in ms of a command over the repeats
  local b=999999 t0 t1 ms
  for _ in $(seq "$reps"); do
    t0=$(date +%s%N); "$@" >/dev/null 2>"$dir/err" || { echo "failed: $* ($(cat "$dir/err"))" >&2; exit 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
vips black "$dir/z.v" 6000 4000 --bands 4
vips gaussnoise "$dir/n1.v" 6000 4000 --mean 128 --sigma 60
vips gaussnoise "$dir/n2.v" 6000 4000 --mean 128 --sigma 60
vips bandjoin "$dir/n1.v $dir/n1.v $dir/n2.v $dir/n2.v" "$dir/a0.v"
vips bandjoin "$dir/n2.v $dir/n1.v $dir/n2.v $dir/n1.v" "$dir/b0.v"
vips cast "$dir/a0.v" "$dir/a1.v" uchar
vips cast "$dir/b0.v" "$dir/b1.v" uchar
vips copy "$dir/a1.v" "$dir/a.v" --interpretation srgb
vips copy "$dir/b1.v" "$dir/b.v" --interpretation srgb
vips copy "$dir/a.v" "$dir/a.tif"
vips copy "$dir/b.v" "$dir/b.tif"
$im "$dir/a.tif" "$dir/a.mpc"
$im "$dir/b.tif" "$dir/b.mpc"
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export VIPS_CONCURRENCY="${threads:-$(nproc)}" MAGICK_THREAD_LIMIT="${threads:-$(nproc)}"
  echo "--- $label"
  echo "vips copy (floor)                 $(best vips copy "$dir/a.v" "$dir/o.v") ms"
  for m in multiply screen difference; do
    echo "vips composite2 $m          $(best vips composite2 "$dir/b.v" "$dir/a.v" "$dir/o.v" $m) ms"
  done
  echo "convert copy (floor)              $(best $im "$dir/a.mpc" "$dir/o.mpc") ms"
  for m in Multiply Screen Difference; do
    echo "convert -compose $m -composite $(best $im "$dir/b.mpc" "$dir/a.mpc" -compose $m -composite "$dir/o.mpc") ms"
  done
  for k in nearest linear; do
    echo "vips resize 0.25 --kernel $k    $(best vips resize "$dir/a.v" "$dir/o.v" 0.25 --kernel $k) ms"
    echo "vips resize 2 --kernel $k       $(best vips resize "$dir/a.v" "$dir/o.v" 2 --kernel $k) ms"
  done
done
