#!/usr/bin/env bash
# Times what nx_texture_bench renders in libvips (not a test): Perlin noise (vips perlin, set
# beside value noise) and Worley noise (vips worley, beside nearest cell) of 6000 x 4000 pixels at
# the same cell size, as 8-bit images written to a RAM disk, on one thread and on all cores. The
# time of a plain copy of a 6000 x 4000 image is printed as the floor of the tool's own work. Needs
# vips (libvips-tools) installed by hand.
#   compare_texture.sh [repeats] [cell size in pixels]
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"
. "$top/scripts/bench-lib.sh"
reps="${1:-3}"
cell="${2:-64}"
bench_needs compare_texture.sh vips
bench_work nxtex /dev/shm
best() { bench_best "$reps" "$@"; }  # best wall time in ms of a command over the repeats
mp() { awk -v ms="$1" 'BEGIN { printf "%8.1f MP/s", 24.0 / (ms / 1000.0) }'; }
vips black "$work/k.v" 6000 4000
for threads in 1 ""; do
  bench_threads "$threads"
  echo "--- $label, cells of $cell pixels"
  t=$(best vips copy "$work/k.v" "$work/o.v"); echo "vips copy (floor)               $t ms  $(mp "$t")"
  t=$(best vips perlin "$work/o.v" 6000 4000 --cell-size "$cell" --uchar); echo "vips perlin --uchar             $t ms  $(mp "$t")"
  t=$(best vips perlin "$work/o.v" 6000 4000 --cell-size "$cell"); echo "vips perlin (float)             $t ms  $(mp "$t")"
  t=$(best vips worley "$work/o.v" 6000 4000 --cell-size "$cell"); echo "vips worley (float)             $t ms  $(mp "$t")"
done
