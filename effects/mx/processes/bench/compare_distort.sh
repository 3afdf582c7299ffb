#!/usr/bin/env bash
# Times what nx_mx_distort_bench measures in ImageMagick and G'MIC (not a test): -spread 5 (Pixel),
# -motion-blur 0x10+90 (Smudge), -swirl 180 (Twirl), -implode -0.5 (Glass Lens) and G'MIC's
# kaleidoscope (Prismora) on a 6000 x 4000 RGB picture. Needs ImageMagick 6 (imagemagick) and,
# for the kaleidoscope, G'MIC (gmic), installed by hand. Both read and write their own formats on
# a RAM disk; the time of a plain copy through each tool is printed as its floor.
#   compare_distort.sh [repeats]
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
. "$top/scripts/bench-lib.sh"
reps="${1:-3}"
im=convert-im6.q16
bench_needs compare_distort.sh "$im"
bench_work nxdistort /dev/shm
best() { bench_best "$reps" "$@"; }  # best wall time in ms of a command over the repeats
# A smooth picture with grain, as the benchmark fills its buffer.
$im -size 6000x4000 gradient:'#1040b0-#c8e0f0' \( -size 6000x4000 xc:gray50 +noise Uniform -colorspace gray \) \
  -compose overlay -composite -fill '#ffdc6e' -draw 'circle 4000,1200 4600,1200' -type TrueColor "$work/in.mpc"
have_gmic=0
if command -v gmic >/dev/null; then
  have_gmic=1
  $im "$work/in.mpc" "$work/in.png"
  gmic -input "$work/in.png" -o "$work/in.cimg" >/dev/null 2>&1
fi
for threads in 1 ""; do
  bench_threads "$threads"
  echo "--- $label"
  echo "convert copy (floor)              $(best $im "$work/in.mpc" "$work/o.mpc") ms"
  echo "convert -spread 5                 $(best $im "$work/in.mpc" -spread 5 "$work/o.mpc") ms"
  echo "convert -motion-blur 0x10+90      $(best $im "$work/in.mpc" -motion-blur 0x10+90 "$work/o.mpc") ms"
  echo "convert -swirl 180                $(best $im "$work/in.mpc" -swirl 180 "$work/o.mpc") ms"
  echo "convert -implode -0.5             $(best $im "$work/in.mpc" -implode -0.5 "$work/o.mpc") ms"
  if [ "$have_gmic" = 1 ]; then
    echo "gmic copy (floor)                 $(best gmic -input "$work/in.cimg" -o "$work/o.cimg") ms"
    echo "gmic kaleidoscope 50,50,100,30    $(best gmic -input "$work/in.cimg" -kaleidoscope 50,50,100,30 -o "$work/o.cimg") ms"
  fi
done
