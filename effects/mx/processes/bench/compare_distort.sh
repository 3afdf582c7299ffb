#!/usr/bin/env bash
# Times what nx_mx_distort_bench measures in ImageMagick and G'MIC (not a test): -spread 5 (Pixel),
# -motion-blur 0x10+90 (Smudge), -swirl 180 (Twirl), -implode -0.5 (Glass Lens) and G'MIC's
# kaleidoscope (Prismora) on a 6000 x 4000 RGB picture. Needs ImageMagick 6 (imagemagick) and,
# for the kaleidoscope, G'MIC (gmic), installed by hand. Both read and write their own formats on
# a RAM disk; the time of a plain copy through each tool is printed as its floor.
#   compare_distort.sh [repeats]
set -euo pipefail
reps="${1:-3}"
im=convert-im6.q16
command -v "$im" >/dev/null || { echo "compare_distort.sh: needs $im" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/nxdistort.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
best() {  # best wall time in ms of a command over the repeats
  local b=999999 t0 t1 ms
  for _ in $(seq "$reps"); do
    t0=$(date +%s%N); "$@" >/dev/null 2>"$dir/err" || { echo "failed: $* ($(cat "$dir/err"))" >&2; exit 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
# A smooth picture with grain, as the benchmark fills its buffer.
$im -size 6000x4000 gradient:'#1040b0-#c8e0f0' \( -size 6000x4000 xc:gray50 +noise Uniform -colorspace gray \) \
  -compose overlay -composite -fill '#ffdc6e' -draw 'circle 4000,1200 4600,1200' -type TrueColor "$dir/in.mpc"
have_gmic=0
if command -v gmic >/dev/null; then
  have_gmic=1
  $im "$dir/in.mpc" "$dir/in.png"
  gmic -input "$dir/in.png" -o "$dir/in.cimg" >/dev/null 2>&1
fi
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export MAGICK_THREAD_LIMIT="${threads:-$(nproc)}" OMP_NUM_THREADS="${threads:-$(nproc)}"
  echo "--- $label"
  echo "convert copy (floor)              $(best $im "$dir/in.mpc" "$dir/o.mpc") ms"
  echo "convert -spread 5                 $(best $im "$dir/in.mpc" -spread 5 "$dir/o.mpc") ms"
  echo "convert -motion-blur 0x10+90      $(best $im "$dir/in.mpc" -motion-blur 0x10+90 "$dir/o.mpc") ms"
  echo "convert -swirl 180                $(best $im "$dir/in.mpc" -swirl 180 "$dir/o.mpc") ms"
  echo "convert -implode -0.5             $(best $im "$dir/in.mpc" -implode -0.5 "$dir/o.mpc") ms"
  if [ "$have_gmic" = 1 ]; then
    echo "gmic copy (floor)                 $(best gmic -input "$dir/in.cimg" -o "$dir/o.cimg") ms"
    echo "gmic kaleidoscope 50,50,100,30    $(best gmic -input "$dir/in.cimg" -kaleidoscope 50,50,100,30 -o "$dir/o.cimg") ms"
  fi
done
