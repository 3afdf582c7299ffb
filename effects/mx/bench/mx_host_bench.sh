#!/usr/bin/env bash
# Times NUX3QX_MX in the host program, one effect after the other at its default settings
# (`fhost bench NUX3QX_MX.8bf --repeat N` on one picture, the effect chosen through the settings
# file with the tests' nx_mx_settings helper; Twirl, whose defaults turn nothing, with its dial at
# 1000, an angle of 180 degrees, beside `convert -swirl 180`), beside the peer commands of
# vips and ImageMagick for the same kind of work, on the same picture and pinned to the same core,
# one thread each. Not a test: run it by hand on a quiet machine.
#
# An effect whose `fhost run` output has the input's pixels did no work, and its time says nothing:
# it gets no row; it is said, and the script ends with status 1.
#
#   effects/mx/bench/mx_host_bench.sh [--size WxH] [--repeat N] [--core N]
#
# fhost's time is the filter's calls only (median of N runs, the picture already in memory), and
# beside it what users run: a whole `fhost run` process, file in and file out (best of N). A
# peer's time is a whole command's wall time (best of N) less the time the same tool takes to only
# copy the picture (its floor, printed), both reading and writing their own formats on a RAM disk.
# Needs vips (libvips-tools) and ImageMagick 6 (imagemagick), installed by hand on this machine.
set -euo pipefail
top="$(cd "$(dirname "$0")/../../.." && pwd)"

size="6000x4000" repeat=5 core=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --core) core="$2"; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "mx_host_bench: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
im=convert-im6.q16
for tool in vips "$im"; do
  command -v "$tool" >/dev/null || { echo "mx_host_bench: needs $tool (vips: libvips-tools, $im: imagemagick)" >&2; exit 2; }
done

. "$top/scripts/bench-lib.sh"
bench_fhost mx-bench
mkdir "$work/mods"
cp "$bin/NUX3QXHUB.dll" "$bin/NUX3QX_MX.8bf" "$work/mods/"
pin=(taskset -c "$core")
command -v taskset >/dev/null 2>&1 || pin=()
export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1

# The picture: a smooth sky with grain and a sun, as the effects' own benchmarks fill theirs.
w="${size%x*}" h="${size#*x}"
$im -size "${w}x${h}" gradient:'#1040b0-#c8e0f0' \( -size "${w}x${h}" xc:gray50 +noise Uniform -colorspace gray \) \
  -compose overlay -composite -fill '#ffdc6e' -draw "circle $((w * 2 / 3)),$((h / 4)) $((w * 2 / 3 + w / 10)),$((h / 4))" \
  -type TrueColor -depth 8 "$work/in.ppm"
$im "$work/in.ppm" "$work/in.mpc"
vips copy "$work/in.ppm" "$work/in.v"
mp=$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.2f", w * h / 1e6 }')
echo "picture: ${w} x ${h} RGB (${mp} MP); core $core; $repeat runs each; one thread"
[ -r /proc/loadavg ] && echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

best() {  # best wall time in ms of a command over the runs
  local b=999999999 t0 t1 ms
  for _ in $(seq "$repeat"); do
    t0=$(date +%s%N); "${pin[@]}" "$@" >/dev/null 2>"$work/err" || { echo "failed: $* ($(cat "$work/err"))" >&2; exit 1; }
    t1=$(date +%s%N); ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
vips_floor=$(best vips copy "$work/in.v" "$work/o.v")
im_floor=$(best $im "$work/in.mpc" "$work/o.mpc")
echo "floors: vips copy ${vips_floor} ms, convert copy ${im_floor} ms"
echo
printf '| %-10s | %-18s | %-8s | %-13s | %-36s | %-9s | %-8s | %-10s |\n' effect "fhost bench median" "MP/s" "fhost run" "peer command" "peer ms" "MP/s" "fhost/peer"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' ------------ -------------------- ---------- --------------- -------------------------------------- ----------- ---------- ------------

row() {  # effect, fhost ms, label, tool floor, command...
  local effect="$1" fms="$2" label="$3" floor="$4"; shift 4
  local raw net
  raw=$(best "$@")
  net=$(( raw > floor ? raw - floor : 1 ))
  printf '| %-10s | %-18s | %-8s | %-13s | %-36s | %-9s | %-8s | %-10s |\n' "$effect" "$fms ms" \
    "$(awk -v m="$mp" -v t="$fms" 'BEGIN { printf "%.1f", m / (t / 1000) }')" "$run_ms ms" "$label" "$net" \
    "$(awk -v m="$mp" -v t="$net" 'BEGIN { printf "%.1f", m / (t / 1000) }')" \
    "$(awk -v a="$fms" -v b="$net" 'BEGIN { printf "%.2f", a / b }')"
}

# The pixels of a PPM file of the picture's size (its last bytes: the headers may differ).
pixel_bytes=$((w * h * 3))
same_pixels() { cmp -s <(tail -c "$pixel_bytes" "$1") <(tail -c "$pixel_bytes" "$2"); }

idle=()
for effect in edge gaus glas nois pxfx sctr drip kscp; do
  dial=()
  [ "$effect" = kscp ] && dial=(1000)
  "$WINE64" "$bin/nx_mx_settings.exe" "$(winpath "$work/mods")" "$effect" "${dial[@]}"
  rm -f "$work/out.ppm"
  run_ms=$(best "$WINE64" "$bin/fhost.exe" run "$(winpath "$work/mods/NUX3QX_MX.8bf")" \
             --in "$(winpath "$work/in.ppm")" --out "$(winpath "$work/out.ppm")")
  if [ ! -s "$work/out.ppm" ]; then
    echo "mx_host_bench: fhost run of '$effect' wrote no output" >&2
    exit 1
  fi
  if same_pixels "$work/in.ppm" "$work/out.ppm"; then
    echo "mx_host_bench: '$effect' changed no pixel of the picture with these settings: no row for it" >&2
    idle+=("$effect")
    continue
  fi
  line=$("${pin[@]}" "$WINE64" "$bin/fhost.exe" bench "$(winpath "$work/mods/NUX3QX_MX.8bf")" \
           --in "$(winpath "$work/in.ppm")" --repeat "$repeat")
  fms=$(echo "$line" | sed -n 's/.*median \([0-9.]*\) ms.*/\1/p')
  case "$effect" in
    edge) row edge "$fms" "vips sobel" "$vips_floor" vips sobel "$work/in.v" "$work/o.v"
          row edge "$fms" "convert -edge 1" "$im_floor" $im "$work/in.mpc" -edge 1 "$work/o.mpc" ;;
    gaus) row gaussian "$fms" "vips gaussblur 2.5" "$vips_floor" vips gaussblur "$work/in.v" "$work/o.v" 2.5
          row gaussian "$fms" "convert -blur 0x2.5" "$im_floor" $im "$work/in.mpc" -blur 0x2.5 "$work/o.mpc" ;;
    glas) row "glass lens" "$fms" "convert -implode -0.5" "$im_floor" $im "$work/in.mpc" -implode -0.5 "$work/o.mpc" ;;
    nois) row noise "$fms" "convert +noise Gaussian" "$im_floor" $im "$work/in.mpc" +noise Gaussian "$work/o.mpc" ;;
    pxfx) row pixel "$fms" "convert -spread 3" "$im_floor" $im "$work/in.mpc" -spread 3 "$work/o.mpc" ;;
    sctr) row intensity "$fms" "convert -sigmoidal-contrast 5x50%" "$im_floor" $im "$work/in.mpc" -sigmoidal-contrast 5x50% "$work/o.mpc" ;;
    drip) row smudge "$fms" "convert -motion-blur 0x10+90" "$im_floor" $im "$work/in.mpc" -motion-blur 0x10+90 "$work/o.mpc" ;;
    kscp) row twirl "$fms" "convert -swirl 180" "$im_floor" $im "$work/in.mpc" -swirl 180 "$work/o.mpc" ;;
  esac
done
if [ ${#idle[@]} -gt 0 ]; then
  echo "mx_host_bench: no row for ${idle[*]}: the effect changed nothing, so its time says nothing" >&2
  exit 1
fi
