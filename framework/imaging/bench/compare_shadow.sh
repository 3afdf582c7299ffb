#!/usr/bin/env bash
# Times the shadow of nx_picture_bench in ImageMagick (not a test): -shadow 100x20+5+5 of a
# 2000 x 2000 rounded badge on a transparent ground, the shadow alone and laid under the picture
# (what MakeShadow returns). ImageMagick's time depends on the picture's size and the sigma (20),
# not on its content; nx_picture_bench prints the sigma its radius-20 cascade spreads like.
# Needs ImageMagick 6 (imagemagick) installed by hand; it reads its own format from a RAM disk.
#   compare_shadow.sh [repeats]
set -euo pipefail
reps="${1:-3}"
im=convert-im6.q16
command -v "$im" >/dev/null || { echo "compare_shadow.sh: needs $im" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/nxshadow.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
best() {  # best wall time in ms of a command over the repeats
  local b=999999 t0 t1 ms
  for _ in $(seq "$reps"); do
    t0=$(date +%s%N); "$@" >/dev/null 2>"$dir/err" || { echo "failed: $* ($(cat "$dir/err"))" >&2; exit 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
$im -size 2000x2000 xc:none -fill 'rgb(130,125,90)' -draw 'roundrectangle 200,200 1799,1799 200,200' \
  -channel A -blur 0x8 +channel "$dir/badge.mpc"
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export MAGICK_THREAD_LIMIT="${threads:-$(nproc)}"
  echo "--- $label"
  echo "convert copy (floor)                        $(best $im "$dir/badge.mpc" "$dir/o.mpc") ms"
  echo "convert -shadow 100x20+5+5 (shadow alone)   $(best $im "$dir/badge.mpc" -background black -shadow 100x20+5+5 "$dir/o.mpc") ms"
  echo "convert shadow laid under the picture       $(best $im "$dir/badge.mpc" \( +clone -background black -shadow 100x20+5+5 \) \
    +swap -background none -layers merge +repage "$dir/o.mpc") ms"
done
