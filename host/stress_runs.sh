#!/usr/bin/env bash
# Many whole fhost runs of every module side by side, as a loaded batch machine runs them: each run
# headless (no display), a small picture, a thread count drawn from 1 to 16, several runs at once.
# Every run must end with exit status 0 and write its output; any other end (a crash, a hang killed
# after TIMEOUT seconds, with the backtraces of every thread of the prefix's processes taken first;
# a failure) is counted, its messages kept, and the script ends with status 1. Each run's time is
# logged, and the runs that took more than five times their case's median are listed at the end
# (they do not change the status). Not a test: run it by hand, on a tree already built
# (./test.sh or scripts/build.sh win64); it does not build.
#
#   host/stress_runs.sh [--runs N] [--jobs J] [--timeout S] [--keep DIR]
#
#   --runs N     runs of each module and filter (default 200)
#   --jobs J     runs at once (default: twice the processors, so that the machine is loaded)
#   --timeout S  seconds a run may take before it counts as hung (default 120)
#   --keep DIR   where the messages of runs that ended badly go (default: a folder under /tmp)
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

runs=200 jobs=$(( $(nproc) * 2 )) timeout=120 keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --timeout) timeout="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress_runs: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

bin="$top/build/win64/bin"
needed=(fhost.exe nx_mx_settings.exe TestInvert.8bf BrantRGB.8bf BrantCMY.8bf QORVA62.8bf NUX3QXHUB.dll NUX3QX_MX.8bf
        NUX3QX_PX.8bf NUX3QX_RX.PRS)
missing=()
for f in "${needed[@]}"; do [ -e "$bin/$f" ] || missing+=("$f"); done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "stress_runs: the 64-bit tree is not built: $bin lacks ${missing[*]}; build it first" \
       "(./test.sh, or scripts/build.sh win64)" >&2
  exit 2
fi
work="$(mktemp -d /tmp/stress-runs.XXXXXX)"
keep="${keep:-$work/bad}"
mkdir -p "$keep"
prefix="$work/prefix"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
cleanup() { wineserver -k >/dev/null 2>&1; rm -rf "$work/prefix" "$work"/m; }
trap cleanup EXIT
# The server first, kept to the end (the one Wine would start for wineboot ends when it is idle).
wineserver -p >/dev/null 2>&1
"$wine" wineboot -i >/dev/null 2>&1

# One folder of modules (NUX3QX_MX keeps its settings beside it: the Gaussian, whose parts take
# the pool's scratch memory); the suite configuration for QORVA62 goes beside fhost.exe as fhost
# makes it.
mkdir -p "$work/m"
for f in fhost.exe TestInvert.8bf BrantRGB.8bf BrantCMY.8bf QORVA62.8bf NUX3QXHUB.dll NUX3QX_MX.8bf NUX3QX_PX.8bf \
         NUX3QX_RX.PRS; do
  cp "$bin/$f" "$work/m/" || exit 2
done
cp -r "$bin/pigmora-starter" "$bin/quendal-data" "$work/m/" 2>/dev/null
"$wine" "$bin/nx_mx_settings.exe" "Z:$(echo "$work/m" | tr / '\\')" gaus 600 >/dev/null || exit 2
win() { echo "Z:$1"; }  # forward slashes: they pass through xargs as they are
"$wine" "$work/m/fhost.exe" run "$(win "$work/m/TestInvert.8bf")" --size 400x300 --out "$(win "$work/in.ppm")" >/dev/null || exit 2
# A selection for Glass and Vardane: the middle of the picture.
{
  printf 'P5\n400 300\n255\n'
  LC_ALL=C awk 'BEGIN { for (y = 0; y < 300; y++) for (x = 0; x < 400; x++) printf "%c", (x > 50 && x < 350 && y > 40 && y < 260) ? 255 : 0 }'
} >"$work/mask.pgm"
mask="--mask $(win "$work/mask.pgm")"

cases=("TestInvert.8bf" "BrantRGB.8bf" "BrantCMY.8bf --mode cmyk" "QORVA62.8bf --filter Glass $mask"
       "QORVA62.8bf --filter Vardane $mask" "QORVA62.8bf --filter Ornavel" "NUX3QX_MX.8bf" "NUX3QX_PX.8bf")

# One run: its exit status and messages, judged, and its time. Its line in the results: OK or BAD,
# the run's number, its seconds, exit status, thread count and case, separated by tabs.
one() {
  local n="$1" spec="$2" threads=$(( RANDOM % 16 + 1 )) out status start seconds
  set -- $spec
  local module="$1"
  shift
  out="$work/out-$n.ppm"
  start=$EPOCHREALTIME
  "$wine" "$work/m/fhost.exe" run "$(win "$work/m/$module")" "$@" --threads "$threads" \
    --in "$(win "$work/in.ppm")" --out "$(win "$out")" --fresh >"$work/said-$n" 2>&1 &
  local pid=$!
  # A run still there after TIMEOUT seconds is hung: where every thread of every process of the
  # prefix is goes to the kept messages, then the run is ended.
  (
    sleep "$timeout" & nap=$!
    trap 'kill $nap 2>/dev/null; exit 0' TERM
    wait "$nap"
    kill -0 "$pid" 2>/dev/null || exit 0
    "$wine" winedbg --command "bt all" >"$keep/hung-$n.txt" 2>&1
    kill -9 "$pid"
  ) &
  local watch=$!
  wait "$pid"
  status=$?
  seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
  kill "$watch" 2>/dev/null
  wait "$watch" 2>/dev/null
  if [ "$status" -ne 0 ] || [ ! -s "$out" ]; then
    { echo "run $n: $spec --threads $threads: exit $status after $seconds s"; cat "$work/said-$n"; } >"$keep/run-$n.txt"
    printf 'BAD\t%s\t%s\t%s\t%s\t%s\n' "$n" "$seconds" "$status" "$threads" "$spec"
  else
    printf 'OK\t%s\t%s\t%s\t%s\t%s\n' "$n" "$seconds" "$status" "$threads" "$spec"
  fi
  rm -f "$out" "$work/said-$n"
}
export -f one win
export work wine timeout keep

total=$(( runs * ${#cases[@]} ))
echo "stress_runs: $total runs, $jobs at once, $(nproc) processors; messages of bad runs in $keep"
start=$(date +%s)
for ((i = 0; i < total; i++)); do echo "$i ${cases[i % ${#cases[@]}]}"; done |
  xargs -P "$jobs" -L 1 bash -c 'one "$0" "$*"' >"$work/results"
results="$work/results"
bad=$(grep -c '^BAD' "$results")
echo "stress_runs: $(grep -c '^OK' "$results") good, $bad bad in $(( $(date +%s) - start )) s; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "stress_runs: each run's time in $results (OK/BAD, run, seconds, exit status, threads, case)"
cut -f1,4,6 "$results" | grep '^BAD' | sort | uniq -c | sort -rn | head -20

# Each case's median time, and the runs that took more than five times it.
LC_ALL=C sort -t "$(printf '\t')" -k6,6 -k3,3g "$results" | LC_ALL=C awk -F '\t' '
  function flush(   i, median) {
    if (n == 0) return
    median = n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
    printf "median %.2f s over %d runs: %s\n", median, n, key
    for (i = 1; i <= n; i++)
      if (median > 0 && t[i] > 5 * median) {
        printf "SLOW run %s: %.2f s, %.1f times the median, exit %s, threads %s: %s\n", run[i], t[i], t[i] / median, st[i], th[i], key
        slow++
      }
    n = 0
  }
  $6 != key { flush(); key = $6 }
  { n++; t[n] = $3; run[n] = $2; st[n] = $4; th[n] = $5 }
  END { flush(); printf "stress_runs: %d runs took more than five times their case'"'"'s median\n", slow }'
[ "$bad" -eq 0 ]
