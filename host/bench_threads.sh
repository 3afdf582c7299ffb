#!/usr/bin/env bash
# The filters that split their work among worker threads, timed with one thread and with every
# core (`fhost bench --threads 1` and `--threads N`, the filter's calls only: rounds of the two in
# turn, each the median of 3 runs; the medians over the rounds, and the median of the rounds'
# speed-ups), beside what users run (whole `fhost run` processes, file in and file out, with one
# thread and with every core) and the command a user would run instead (whole runs, every core):
#   Glass        ImageMagick -shade + overlay       Vardane      ImageMagick -emboss
#   texture      vips perlin (NUX3QX_PX default)    Gaussian 20  vips gaussblur (NUX3QX_MX)
#   BrantRGB     ImageMagick's chain of auto-level, auto-gamma, saturation, unsharp, despeckle
# For Glass and Vardane it also times fhost's whole run (file in, file out) with every core against
# the ImageMagick command with every core. Pigmora's painting stays on one thread (its strokes
# overlap in order); it is not listed. Not a test: run it by hand on a quiet machine. Before and
# after the tables it times one loop on each processor alone and on all at once, and says whether
# the processors are alike, as on a quiet machine, and what they can gain together at the most.
#
#   host/bench_threads.sh [--size WxH] [--repeat N] [--threads N]
#
#   --size WxH    the picture (default 6000x4000, fhost's sample picture)
#   --repeat N    rounds of fhost's two thread counts, runs of each peer (default 3; a peer's best)
#   --threads N   "all cores" (default: nproc)
#
# Goals: each speed-up's share of what the processors are worth together (the loop's figure; a
# shared virtual machine's 8 processors are worth 5 to 6 of its fastest) at least 0.85 for Glass and
# the texture, 0.75 for Vardane and the Gaussian; Glass's and Vardane's whole runs at least 2x
# faster than ImageMagick's with every core. A
# missing peer (Debian: imagemagick, libvips-tools) is said and its column left empty.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

size="6000x4000" repeat=3 threads="$(nproc)"
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_threads: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
have_vips=0
command -v vips >/dev/null 2>&1 && have_vips=1
[ $have_vips = 1 ] || echo "bench_threads: vips is not installed (apt-get install libvips-tools): its peers are left out" >&2

. "$top/scripts/bench-lib.sh"
bench_fhost threads-bench
# ImageMagick as the distribution sets it up (giving it more memory than its policy allows made
# -shade slower here, not faster).
im=""
for c in convert-im6.q16 convert; do
  if command -v "$c" >/dev/null 2>&1 && "$c" -version 2>/dev/null | grep -q ImageMagick; then im="$c"; break; fi
done
[ -n "$im" ] || echo "bench_threads: ImageMagick is not installed (apt-get install imagemagick): its peers are left out" >&2
fhost() { "$WINE64" "$bin/fhost.exe" "$@"; }
w="${size%x*}" h="${size#*x}"
mp=$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.2f", w * h / 1e6 }')

# The picture (fhost's sample, through the test filter) and an elliptical selection for the bevels.
fhost run "$bin/TestInvert.8bf" --size "$size" --fresh --out "$(winpath "$work/in.ppm")" >/dev/null
if [ -n "$im" ]; then
  "$im" -size "${w}x${h}" xc:black -fill white -draw "ellipse $((w / 2)),$((h / 2)) $((w * 37 / 100)),$((h * 37 / 100)) 0,360" \
    -depth 8 "$work/mask.pgm"
else
  python3 - "$w" "$h" "$work/mask.pgm" <<'EOF'
import sys
w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rows = bytearray()
for y in range(h):
    dy = (y - h / 2) / (h * 0.37)
    rows += bytes(255 if ((x - w / 2) / (w * 0.37)) ** 2 + dy * dy <= 1 else 0 for x in range(w))
open(path, "wb").write(b"P5\n%d %d\n255\n" % (w, h) + bytes(rows))
EOF
fi
[ $have_vips = 1 ] && vips copy "$work/in.ppm" "$work/in.v"

# Module folders: the texture generator with its default texture, the Gaussian at 20 pixels.
mkdir "$work/px" "$work/mx"
cp "$bin/NUX3QXHUB.dll" "$bin/NUX3QX_PX.8bf" "$work/px/"
cp "$bin/NUX3QXHUB.dll" "$bin/NUX3QX_MX.8bf" "$work/mx/"
"$WINE64" "$bin/nx_px_texture.exe" "$(winpath "$work/px")" default >/dev/null
"$WINE64" "$bin/nx_mx_settings.exe" "$(winpath "$work/mx")" gaus 1000

# Are the processors equally fast? The same short loop on each processor alone, then on all at
# once. On a machine shared with others (a virtual machine whose processors share cores with other
# guests, say) one processor may run the loop at half the speed of another: one thread's time then
# depends on where it runs, and work split in equal shares (the Gaussian's bands of a column block,
# one a thread) waits for the slowest. The figures below are a quiet machine's only when the
# processors are within a quarter of each other.
cpu_list() {  # the processors this script may use, one a line
  local item lo hi
  for item in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
    lo="${item%-*}" hi="${item#*-}"
    seq "$lo" "$hi"
  done
}
loop_ms() {  # processor [start, seconds since 1970] -> ms of a fixed loop pinned there, begun at start
  taskset -c "$1" python3 -c '
import sys, time
start = float(sys.argv[1])
while time.time() < start: pass  # the loops on all processors begin together
t = time.perf_counter(); s = 0
for i in range(1500000): s += i * i
print(round((time.perf_counter() - t) * 1000))' "${2:-0}" 2>/dev/null || echo ""
}
spread() {  # ms... -> "slowest / fastest"
  printf '%s\n' "$@" | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (lo > 0) printf "%.2f", hi / lo }'
}
processors_check() {  # prints the loop's times and whether the processors are alike
  command -v taskset >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1 && [ -r /proc/self/status ] ||
    { echo "processors: not checked (needs taskset and python3)"; return; }
  local cpus c alone=() together=() f start
  cpus=$(cpu_list | awk -v n="$threads" 'NR <= n')
  for c in $cpus; do alone+=("$(loop_ms "$c")"); done
  f="$(mktemp -d)"
  start=$(python3 -c 'import time; print(time.time() + 0.5)')
  local pids=()
  for c in $cpus; do loop_ms "$c" "$start" >"$f/$c" & pids+=($!); done
  wait "${pids[@]}"  # these only: the script keeps a Wine window running in the background
  for c in $cpus; do together+=("$(cat "$f/$c")"); done
  rm -rf "$f"
  for c in "${alone[@]}" "${together[@]}"; do [ -n "$c" ] || { echo "processors: not checked (cannot pin to each)"; return; }; done
  local a t most
  a=$(spread "${alone[@]}") t=$(spread "${together[@]}")
  # What the processors do together, in processors as fast as the fastest alone: the most a job split
  # among them can gain over one thread (on the fastest).
  most=$(printf '%s\n' "${alone[@]}" | sort -n | head -1 | awk -v t="${together[*]}" '
    { n = split(t, v, " "); for (i = 1; i <= n; i++) sum += $1 / v[i]; printf "%.1f", sum }')
  worth=$most
  echo "processors $(echo $cpus | tr ' ' ','): a loop's ms on each alone: ${alone[*]}; all at once: ${together[*]}"
  echo "  together they do the work of ${most} of the fastest alone (the most a split job can gain here)"
  if awk -v a="$a" -v t="$t" 'BEGIN { exit !(a <= 1.25 && t <= 1.25) }'; then
    echo "  the slowest takes ${a}x the fastest alone, ${t}x at once: alike, as on a quiet machine"
  else
    echo "  the slowest takes ${a}x the fastest alone, ${t}x at once: NOT a quiet machine (processors shared with"
    echo "  other work); one thread's time depends on where it runs and equal shares wait for the slowest"
  fi
}
worth=""  # what the processors are worth together, in processors like the fastest (processors_check)
processors_check

echo "picture: ${w} x ${h} RGB (${mp} MP); 1 thread against ${threads}; fhost: ${repeat} rounds of the two, each the median of 3 runs of the filter's calls (speed-up: the rounds' median); peers: best of ${repeat} whole runs"
[ -r /proc/loadavg ] && echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine makes the times vary)"

median_ms() {  # fhost bench ARGS... -> its median in ms
  fhost bench "$@" 2>/dev/null | tr -d '\r' | sed -n 's/.*median \([0-9.]*\) ms.*/\1/p'
}
best_ms() {  # best wall time in ms of a command over the runs
  local b=999999999 t0 t1 ms
  for _ in $(seq "$repeat"); do
    rm -f "$work"/out.*
    t0=$(date +%s%N); "$@" >/dev/null 2>"$work/err" || { echo "failed: $* ($(cat "$work/err"))" >&2; echo ""; return; }
    t1=$(date +%s%N); ms=$(( (t1 - t0) / 1000000 )); [ "$ms" -lt "$b" ] && b=$ms
  done
  echo "$b"
}
median_of() {  # numbers... -> their median ("" when one is missing)
  local v
  for v in "$@"; do [[ "$v" =~ ^[0-9.]+$ ]] || { echo ""; return; }; done
  [ $# -gt 0 ] || { echo ""; return; }
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "n/a"; else printf "%.2f", a / b }'; }
status=0
goal() {  # value, least
  if [ "$1" = "n/a" ]; then echo "n/a"; elif awk -v r="$1" -v g="$2" 'BEGIN { exit !(r >= g) }'; then echo "met"; else status=1; echo "MISSED"; fi
}

# A speed-up is judged by its share of what the processors are worth together (the check above), not
# by the number of threads: on a shared machine that worth is what any split job can reach.
echo "goals: the speed-up's share of the processors' worth (${worth:-not measured}) at least the goal"
echo "whole runs: \`fhost run\` processes, file in and file out (PPM), best of ${repeat}, with 1 thread and with ${threads}"
printf '\n| %-12s | %-11s | %-11s | %-8s | %-8s | %-5s | %-11s | %-11s | %-34s | %-9s |\n' filter "1 thread" "$threads threads" speed-up "share" goal "run, 1" "run, $threads" "peer (every core)" "peer ms"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' -------------- ------------- ------------- ---------- ---------- ------- ------------- ------------- ------------------------------------ -----------
row() {  # name, goal, peer label, peer command..., then -- and fhost bench arguments
  local name="$1" least="$2" label="$3"; shift 3
  local peer=()
  while [ "$1" != "--" ]; do peer+=("$1"); shift; done
  shift
  local one all peer_ms="" up ones="" alls="" ups="" o a
  # Rounds of one thread then every core, the speed-up taken round by round: the machine's speed
  # drifts over minutes, and a pair taken together keeps the drift out of the ratio.
  for _ in $(seq "$repeat"); do
    o=$(median_ms "$@" --threads 1)
    a=$(median_ms "$@" --threads "$threads")
    ones="$ones $o" alls="$alls $a" ups="$ups $(ratio "$o" "$a")"
  done
  one=$(median_of $ones) all=$(median_of $alls) up=$(median_of $ups)
  # The same filter as a user runs it: a whole process, the file read and the result written.
  local run=() skip=0 a run_one run_all
  for a in "$@"; do
    if [ $skip = 1 ]; then skip=0; continue; fi
    if [ "$a" = --repeat ]; then skip=1; continue; fi
    run+=("$a")
  done
  run_one=$(best_ms fhost run "${run[@]}" --threads 1 --out "$(winpath "$work/out.ppm")")
  run_all=$(best_ms fhost run "${run[@]}" --threads "$threads" --out "$(winpath "$work/out.ppm")")
  if [ ${#peer[@]} -gt 0 ]; then peer_ms=$(best_ms "${peer[@]}"); else label="$label (not installed)"; fi
  local share=n/a
  [ -n "$worth" ] && share=$(ratio "$up" "$worth")
  printf '| %-12s | %8s ms | %8s ms | %8s | %8s | %-5s | %8s ms | %8s ms | %-34s | %9s |\n' "$name" "$one" "$all" "${up}x" "$share" \
    "$([ "$least" = "-" ] && echo "-" || goal "$share" "$least")" "${run_one:--}" "${run_all:--}" "$label" "${peer_ms:--}"
}
runs=(--repeat 3)  # fhost's runs in each round
q62=(--in "$(winpath "$work/in.ppm")" --mask "$(winpath "$work/mask.pgm")" --fresh "${runs[@]}")
shade=() emboss=() chain=() perlin=() blur=()
if [ -n "$im" ]; then
  shade=("$im" "$work/in.ppm" "(" +clone -colorspace gray -shade 135x45 ")" -compose overlay -composite "$work/out.ppm")
  emboss=("$im" "$work/in.ppm" -emboss 1 "$work/out.ppm")
  chain=("$im" "$work/in.ppm" -auto-level -auto-gamma -modulate 100,110 -unsharp 0x1 -despeckle "$work/out.ppm")
fi
if [ $have_vips = 1 ]; then
  perlin=(vips perlin "$work/out.v" "$w" "$h")
  blur=(vips gaussblur "$work/in.v" "$work/out.v" 10)
fi
row Glass 0.85 "convert -shade 135x45, overlay" "${shade[@]}" -- "$bin/QORVA62.8bf" --filter Glass "${q62[@]}"
row Vardane 0.75 "convert -emboss 1" "${emboss[@]}" -- "$bin/QORVA62.8bf" --filter Vardane "${q62[@]}"
row texture 0.85 "vips perlin" "${perlin[@]}" -- "$(winpath "$work/px/NUX3QX_PX.8bf")" --size "$size" "${runs[@]}"
row "Gaussian 20" 0.75 "vips gaussblur 10" "${blur[@]}" -- "$(winpath "$work/mx/NUX3QX_MX.8bf")" --in "$(winpath "$work/in.ppm")" "${runs[@]}"
row BrantRGB - "convert auto-level ... despeckle" "${chain[@]}" -- "$bin/BrantRGB.8bf" --in "$(winpath "$work/in.ppm")" --fresh "${runs[@]}"

# Whole runs, file in and file out, every core on both sides.
printf '\n| %-8s | %-24s | %-34s | %-12s | %-6s |\n' filter "fhost run, $threads threads" "ImageMagick, every core" "IM / fhost" goal
printf '|%s|%s|%s|%s|%s|\n' ---------- -------------------------- ------------------------------------ -------------- --------
for f in Glass Vardane; do
  fr=$(best_ms "$WINE64" "$bin/fhost.exe" run "$bin/QORVA62.8bf" --filter "$f" --threads "$threads" --fresh \
         --in "$(winpath "$work/in.ppm")" --mask "$(winpath "$work/mask.pgm")" --out "$(winpath "$work/out.ppm")")
  if [ -n "$im" ]; then
    if [ "$f" = Glass ]; then pr=$(best_ms "${shade[@]}"); else pr=$(best_ms "${emboss[@]}"); fi
    r=$(ratio "$pr" "$fr")
    printf '| %-8s | %21s ms | %31s ms | %12s | %-6s |\n' "$f" "$fr" "$pr" "${r}x" "$(goal "$r" 2)"
  else
    printf '| %-8s | %21s ms | %34s | %12s | %-6s |\n' "$f" "$fr" "not installed" "n/a" "n/a"
  fi
done
[ -r /proc/loadavg ] && echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
processors_check
exit $status
