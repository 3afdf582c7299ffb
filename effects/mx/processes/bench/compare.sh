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
reps="${1:-2}"
im=convert-im6.q16
command -v vips >/dev/null && command -v "$im" >/dev/null || { echo "compare.sh: needs vips and $im" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/nxfilter.XXXXXX)"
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
vips gaussnoise "$dir/n2.v" 6000 4000 --mean 100 --sigma 50
vips bandjoin "$dir/n1.v $dir/n2.v $dir/n1.v" "$dir/a0.v"
vips cast "$dir/a0.v" "$dir/a1.v" uchar
vips copy "$dir/a1.v" "$dir/a.v" --interpretation srgb
vips copy "$dir/a.v" "$dir/a.tif"
$im "$dir/a.tif" "$dir/a.mpc"
row() { printf '%-44s %7s ms\n' "$1" "$2"; }
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export VIPS_CONCURRENCY="${threads:-$(nproc)}" MAGICK_THREAD_LIMIT="${threads:-$(nproc)}"
  echo "--- $label"
  row "vips copy (floor)" "$(best vips copy "$dir/a.v" "$dir/o.v")"
  for s in 2.5 17 85; do
    row "vips gaussblur $s" "$(best vips gaussblur "$dir/a.v" "$dir/o.v" $s)"
  done
  row "vips sobel" "$(best vips sobel "$dir/a.v" "$dir/o.v")"
  row "convert copy (floor)" "$(best $im "$dir/a.mpc" "$dir/o.mpc")"
  row "convert -gaussian-blur 0x2.5" "$(best $im "$dir/a.mpc" -gaussian-blur 0x2.5 "$dir/o.mpc")"
  for s in 2.5 17 85; do
    row "convert -blur 0x$s" "$(best $im "$dir/a.mpc" -blur 0x$s "$dir/o.mpc")"
  done
  row "convert -edge 1" "$(best $im "$dir/a.mpc" -edge 1 "$dir/o.mpc")"
  row "convert -sigmoidal-contrast 5x50%" "$(best $im "$dir/a.mpc" -sigmoidal-contrast 5x50% "$dir/o.mpc")"
  row "convert +noise Gaussian" "$(best $im "$dir/a.mpc" +noise Gaussian "$dir/o.mpc")"
done
