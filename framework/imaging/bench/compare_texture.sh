#!/usr/bin/env bash
# Times what nx_texture_bench renders in libvips (not a test): Perlin noise (vips perlin, set
# beside value noise) and Worley noise (vips worley, beside nearest cell) of 6000 x 4000 pixels at
# the same cell size, as 8-bit images written to a RAM disk, on one thread and on all cores. The
# time of a plain copy of a 6000 x 4000 image is printed as the floor of the tool's own work. Needs
# vips (libvips-tools) installed by hand.
#   compare_texture.sh [repeats] [cell size in pixels]
set -euo pipefail
reps="${1:-3}"
cell="${2:-64}"
command -v vips >/dev/null || { echo "compare_texture.sh: needs vips" >&2; exit 2; }
dir="$(mktemp -d /dev/shm/nxtex.XXXXXX)"
trap 'rm -rf "$dir"' EXIT
best() {  # best wall time in ms of a command over the repeats
  local b=999999 t0 t1 ms
  for _ in $(seq "$reps"); do
    t0=$(date +%s%N); "$@" >/dev/null 2>"$dir/err" || { echo "failed: $* ($(cat "$dir/err"))" >&2; exit 1; }; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
mp() { awk -v ms="$1" 'BEGIN { printf "%8.1f MP/s", 24.0 / (ms / 1000.0) }'; }
vips black "$dir/k.v" 6000 4000
for threads in 1 ""; do
  label="all cores"; [ -n "$threads" ] && label="1 thread"
  export VIPS_CONCURRENCY="${threads:-$(nproc)}"
  echo "--- $label, cells of $cell pixels"
  t=$(best vips copy "$dir/k.v" "$dir/o.v"); echo "vips copy (floor)               $t ms  $(mp "$t")"
  t=$(best vips perlin "$dir/o.v" 6000 4000 --cell-size "$cell" --uchar); echo "vips perlin --uchar             $t ms  $(mp "$t")"
  t=$(best vips perlin "$dir/o.v" 6000 4000 --cell-size "$cell"); echo "vips perlin (float)             $t ms  $(mp "$t")"
  t=$(best vips worley "$dir/o.v" 6000 4000 --cell-size "$cell"); echo "vips worley (float)             $t ms  $(mp "$t")"
done
