#!/usr/bin/env bash
# Times the shadow of nx_picture_bench in ImageMagick (not a test): -shadow 100x20+5+5 of a
# 2000 x 2000 rounded badge on a transparent ground, the shadow alone and laid under the picture
# (what MakeShadow returns). ImageMagick's time depends on the picture's size and the sigma (20),
# not on its content; nx_picture_bench prints the sigma its radius-20 cascade spreads like.
# Needs ImageMagick 6 (imagemagick) installed by hand; it reads its own format from a RAM disk.
#   compare_shadow.sh [repeats]
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
. "$top/scripts/bench-lib.sh"
reps="${1:-3}"
im=convert-im6.q16
bench_needs compare_shadow.sh "$im"
bench_work nxshadow /dev/shm
best() { bench_best "$reps" "$@"; }  # best wall time in ms of a command over the repeats
$im -size 2000x2000 xc:none -fill 'rgb(130,125,90)' -draw 'roundrectangle 200,200 1799,1799 200,200' \
  -channel A -blur 0x8 +channel "$work/badge.mpc"
for threads in 1 ""; do
  bench_threads "$threads"
  echo "--- $label"
  echo "convert copy (floor)                        $(best $im "$work/badge.mpc" "$work/o.mpc") ms"
  echo "convert -shadow 100x20+5+5 (shadow alone)   $(best $im "$work/badge.mpc" -background black -shadow 100x20+5+5 "$work/o.mpc") ms"
  echo "convert shadow laid under the picture       $(best $im "$work/badge.mpc" \( +clone -background black -shadow 100x20+5+5 \) \
    +swap -background none -layers merge +repage "$work/o.mpc") ms"
done
