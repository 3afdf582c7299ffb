#!/usr/bin/env bash
# Every filter and effect of the suite as users run it: whole `fhost run` processes, file in and file
# out, on pictures of 0.5, 1, 2, 4, 8 and 24 megapixels, with the time a megapixel at each size, so
# that a cost that grows faster than the picture shows at once. Not a test: run it by hand.
#
#   host/bench_ladder.sh [--repeat N] [--threads N] [--out ppm|png|bmp] [--only REGEX] [--sizes LIST]
#                        [--work DIR]
#
#   --repeat N    runs of each filter at each size; the best is taken (default 3)
#   --threads N   fhost's threads (default: every core)
#   --out KIND    the output files' kind: ppm (default; pgm for grey, pam for CMYK), png or bmp
#                 (PAM for CMYK with either)
#   --only REGEX  the filters whose names match (default: all)
#   --sizes LIST  megapixels, comma-separated (default 0.5,1,2,4,8,24)
#   --work DIR    where the pictures and outputs are (default: build/bench, on the disk of the
#                 source tree, as users' files are; a memory file system such as /dev/shm costs
#                 differently: fhost maps a large Netpbm output, and holds a smaller one in memory
#                 until it is written, which is faster on a disk and slower in /dev/shm)
#
# For each filter, a row a size: the whole run's wall time (best of N), the same less the filter's
# floor (a whole run on a 64 x 64 picture: Wine's start, loading the module, its settings) a
# megapixel, and the filter's own calls (FHOST_TIMING's "filter run", less the same on the floor's
# picture: the module's set-up in its first call, its threads' start) a megapixel. Then the spread
# of each per-megapixel figure over the sizes (largest / smallest): "flat" when the filter's is
# within 1.5x; else "GROWS" when its largest figure is at one of the two largest sizes (the status
# of the script is then 1), or "falls" when it is at the smaller sizes (a cost that does not grow
# with the picture, which the floor's run does not carry). The whole run's figure is shown
# beside it: at the smallest sizes the floor is most of the run, and that figure carries most of
# the machine's noise (run on a quiet machine). A figure whose work is within five times the
# spread of the floor's runs (5 ms at the least) cannot be told from the floor's noise: it is
# marked "*" and left out of the spread.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

repeat=3 threads="" kind=ppm only="" sizes="0.5,1,2,4,8,24" parent="$top/build/bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --out) kind="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --work) parent="$2"; shift 2 ;;
    -h|--help) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_ladder: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case "$kind" in ppm|png|bmp) ;; *) echo "bench_ladder: --out takes ppm, png or bmp" >&2; exit 2 ;; esac
mkdir -p "$parent" || { echo "bench_ladder: cannot make the work folder $parent" >&2; exit 2; }

. "$top/scripts/bench-lib.sh"
bench_fhost ladder "$parent"
fhost() { "$WINE64" "$bin/fhost.exe" "$@"; }
thread_args=()
[ -n "$threads" ] && thread_args=(--threads "$threads")

# The suite configuration QORVA62 reads at load, as ./run.sh installs it.
"$WINE64" "$bin/qconfig.exe" install 'C:\Suite\Config' --host "$(winpath "$bin")" >/dev/null ||
  echo "bench_ladder: could not install the suite configuration; QORVA62's rows may fail" >&2

# Module folders: NUX3QX_MX with each effect stored, NUX3QX_PX with its default texture.
mx_effects=(edge gaus glas nois pxfx sctr drip kscp)
for e in "${mx_effects[@]}"; do
  mkdir "$work/mx-$e"
  cp "$bin/NUX3QXHUB.dll" "$bin/NUX3QX_MX.8bf" "$work/mx-$e/"
  # (Twirl's kept defaults turn nothing: its dial at 1000, an angle of 180 degrees)
  dial=()
  [ "$e" = kscp ] && dial=(1000)
  "$WINE64" "$bin/nx_mx_settings.exe" "$(winpath "$work/mx-$e")" "$e" "${dial[@]}" >/dev/null
done
mkdir "$work/px"
cp "$bin/NUX3QXHUB.dll" "$bin/NUX3QX_PX.8bf" "$work/px/"
"$WINE64" "$bin/nx_px_texture.exe" "$(winpath "$work/px")" default >/dev/null

# name | module | mode | extra arguments (a mask for the bevels; words split on spaces)
filters=(
  "BrantRGB|$bin/BrantRGB.8bf|rgb|"
  "BrantGS|$bin/BrantGS.8bf|grey|"
  "BrantCMY|$bin/BrantCMY.8bf|cmyk|"
  "Glass|$bin/QORVA62.8bf|rgb|--filter Glass MASK"
  "Vardane|$bin/QORVA62.8bf|rgb|--filter Vardane MASK"
  "Pigmora|$bin/QORVA62.8bf|rgb|--filter Pigmora"
  "Ornavel|$bin/QORVA62.8bf|rgb|--filter Ornavel"
)
for e in "${mx_effects[@]}"; do filters+=("MX $e|$work/mx-$e/NUX3QX_MX.8bf|rgb|"); done
filters+=("PX texture|$work/px/NUX3QX_PX.8bf|rgb|")

# The pictures: fhost's sample (3:2) at each size, and an elliptical selection for the bevels.
side() {  # megapixels -> "W H" of a 3:2 picture
  awk -v mp="$1" 'BEGIN { h = int(sqrt(mp * 1e6 / 1.5) + 0.5); printf "%d %d", int(h * 1.5 + 0.5), h }'
}
make_picture() {  # tag W H
  fhost run "$bin/TestInvert.8bf" --size "${2}x${3}" --fresh --out "$(winpath "$work/in-$1.ppm")" >/dev/null
  python3 - "$2" "$3" "$work/mask-$1.pgm" <<'EOF'
import sys
w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rx, ry = w * 0.37, h * 0.37
rows = bytearray(w * h)
for y in range(h):
    dy = (y - h / 2) / ry
    if abs(dy) > 1:
        continue
    half = rx * (1 - dy * dy) ** 0.5
    x0, x1 = max(0, int(w / 2 - half)), min(w, int(w / 2 + half) + 1)
    rows[y * w + x0:y * w + x1] = b"\xff" * (x1 - x0)
open(path, "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes(rows))
EOF
}
make_picture floor 64 64
IFS=, read -r -a mps <<<"$sizes"
for mp in "${mps[@]}"; do
  read -r w h <<<"$(side "$mp")"
  make_picture "$mp" "$w" "$h"
done

out_name() {  # mode -> the output file's name
  if [ "$kind" != ppm ] && [ "$1" != cmyk ]; then echo "$work/out.$kind"; return; fi
  case "$1" in grey) echo "$work/out.pgm" ;; cmyk) echo "$work/out.pam" ;; *) echo "$work/out.ppm" ;; esac
}
# One filter at one picture: "wall_ms filter_ms worst_wall_ms worst_filter_ms" (the best and the
# worst of the runs), or "" when a run failed.
run_best() {  # module mode tag extra...
  local module="$1" mode="$2" tag="$3"
  shift 3
  local args=() a out bw="" bf="" ww=0 wf=0 t0 t1 ms fms
  for a in "$@"; do
    if [ "$a" = MASK ]; then args+=(--mask "$(winpath "$work/mask-$tag.pgm")"); else args+=("$a"); fi
  done
  out="$(out_name "$mode")"
  for _ in $(seq "$repeat"); do
    rm -f "$out"
    t0=$(date +%s%N)
    if ! FHOST_TIMING=1 fhost run "$(winpath "$module")" "${args[@]}" "${thread_args[@]}" --mode "$mode" \
        --in "$(winpath "$work/in-$tag.ppm")" --out "$(winpath "$out")" >/dev/null 2>"$work/err"; then
      echo "bench_ladder: failed: $module ${args[*]} at $tag MP: $(grep -v 'timing:' "$work/err" | tail -n 2)" >&2
      echo ""
      return
    fi
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    fms=$(tr -d '\r' <"$work/err" | sed -n 's/.*timing: filter run *\([0-9.]*\) ms.*/\1/p')
    if [ -z "$bw" ] || [ "$ms" -lt "$bw" ]; then bw=$ms; fi
    if [ -z "$bf" ] || awk -v a="$fms" -v b="$bf" 'BEGIN { exit !(a < b) }'; then bf=$fms; fi
    if [ "$ms" -gt "$ww" ]; then ww=$ms; fi
    if awk -v a="$fms" -v b="$wf" 'BEGIN { exit !(a > b) }'; then wf=$fms; fi
  done
  echo "$bw $bf $ww $wf"
}

echo "fhost run, whole processes, best of $repeat; threads: ${threads:-every core}; output: $kind in $work ($(stat -f -c %T "$work"))"
[ -r /proc/loadavg ] && echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine makes the times vary)"
status=0
for f in "${filters[@]}"; do
  IFS='|' read -r name module mode extra <<<"$f"
  [ -n "$only" ] && ! [[ "$name" =~ $only ]] && continue
  read -r -a extra_args <<<"$extra"
  floor=$(run_best "$module" "$mode" floor "${extra_args[@]}")
  [ -n "$floor" ] || { status=1; continue; }
  read -r floor_ms floor_filter floor_worst floor_filter_worst <<<"$floor"
  # What a picture's own work must reach to be told from the floor's: five times the spread of the
  # floor's runs, and 5 ms at the least. A smaller figure is shown, marked, and left out of the verdict.
  whole_min=$(awk -v a="$floor_ms" -v b="$floor_worst" 'BEGIN { n = 5 * (b - a); print (n > 5 ? n : 5) }')
  filter_min=$(awk -v a="$floor_filter" -v b="$floor_filter_worst" 'BEGIN { n = 5 * (b - a); print (n > 5 ? n : 5) }')
  printf '\n%s (floor: a 64 x 64 picture takes %s ms, %s ms of them in the filter)\n' "$name" "$floor_ms" "$floor_filter"
  printf '| %6s | %11s | %10s | %16s | %15s |\n' MP size "whole run" "less floor / MP" "filter less / MP"
  printf '|%s|%s|%s|%s|%s|\n' -------- ------------- ------------ ------------------ -----------------
  whole_per=() filter_per=()
  for mp in "${mps[@]}"; do
    read -r w h <<<"$(side "$mp")"
    r=$(run_best "$module" "$mode" "$mp" "${extra_args[@]}")
    if [ -z "$r" ]; then status=1; continue; fi
    read -r wall fil _ <<<"$r"
    # "figure mark": the work less the floor's a megapixel, marked "*" when it is within the floor's spread.
    per() { awk -v t="$1" -v f="$2" -v m="$3" -v w="$w" -v h="$h" \
      'BEGIN { n = t - f; printf "%.1f %s", (n < 0 ? 0 : n) / (w * h / 1e6), (n < m ? "*" : " ") }'; }
    read -r wp wmark <<<"$(per "$wall" "$floor_ms" "$whole_min")"
    read -r fp fmark <<<"$(per "$fil" "$floor_filter" "$filter_min")"
    [ -n "$wmark" ] || whole_per+=("$wp")
    [ -n "$fmark" ] || filter_per+=("$fp")
    printf '| %6s | %11s | %7s ms | %13s ms%1s| %12s ms%1s|\n' "$mp" "${w}x${h}" "$wall" "$wp" "$wmark" "$fp" "$fmark"
  done
  echo "(* the picture's own work is within the floor's spread: $whole_min ms of the whole run, $filter_min ms of the filter's; not in the spread below)"
  # The largest figure over the smallest; n/a under two figures.
  spread() { [ $# -gt 1 ] || { echo n/a; return; }; printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (lo > 0) printf "%.2f", hi / lo; else print "n/a" }'; }
  ws=$(spread "${whole_per[@]}") fs=$(spread "${filter_per[@]}")
  # Beyond 1.5x: a cost that grows faster than the picture when the largest figure a megapixel is at
  # one of the two largest sizes; else a cost that the small pictures carry and the floor's does not.
  verdict=flat
  if [ "$fs" = n/a ]; then
    verdict="not told (too few pictures whose work stands out of the floor's spread)"
  elif awk -v s="$fs" 'BEGIN { exit !(s > 1.5) }'; then
    verdict="falls (a cost of the smaller pictures that the floor's does not have)"
    n=${#filter_per[@]}
    top_at=$(printf '%s\n' "${filter_per[@]}" | awk '{ if (NR == 1 || $1 > m) { m = $1; at = NR } } END { print at }')
    if [ "${top_at:-0}" -ge $((n - 1)) ]; then verdict=GROWS; status=1; fi
  fi
  echo "spread a megapixel (largest / smallest): whole run less floor ${ws}x, filter ${fs}x: $verdict"
done
[ -r /proc/loadavg ] && echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
