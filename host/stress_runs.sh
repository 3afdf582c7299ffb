#!/usr/bin/env bash
# Many whole fhost runs of every module side by side, as a loaded batch machine runs them: each run
# headless (no display), a small picture, a thread count drawn from 1 to 16, several runs at once.
# Every run must end with exit status 0 and write its output; any other end (a crash, a hang killed
# after TIMEOUT seconds, with the backtraces of every thread of the prefix's processes taken first;
# a failure) is counted, its messages kept, and the script ends with status 1. Not a test: run it by
# hand.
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
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress_runs: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

"$top/scripts/build.sh" win64 >/dev/null || exit 2
bin="$top/build/win64/bin"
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
"$wine" wineboot -i >/dev/null 2>&1
wineserver -p >/dev/null 2>&1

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

# One run: its exit status and messages, judged.
one() {
  local n="$1" spec="$2" threads=$(( RANDOM % 16 + 1 )) out status
  set -- $spec
  local module="$1"
  shift
  out="$work/out-$n.ppm"
  "$wine" "$work/m/fhost.exe" run "$(win "$work/m/$module")" "$@" --threads "$threads" \
    --in "$(win "$work/in.ppm")" --out "$(win "$out")" --fresh >"$work/said-$n" 2>&1 &
  local pid=$! waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt "$((timeout * 10))" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    # Hung: where every thread of every process of the prefix is, then the run is ended.
    "$wine" winedbg --command "bt all" >"$keep/hung-$n.txt" 2>&1
    kill -9 "$pid"
  fi
  wait "$pid"
  status=$?
  if [ "$status" -ne 0 ] || [ ! -s "$out" ]; then
    { echo "run $n: $spec --threads $threads: exit $status"; cat "$work/said-$n"; } >"$keep/run-$n.txt"
    echo "BAD $n $status $spec threads $threads"
  else
    echo "OK $n"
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
bad=$(grep -c '^BAD' "$work/results")
echo "stress_runs: $(grep -c '^OK' "$work/results") good, $bad bad in $(( $(date +%s) - start )) s; load $(cut -d' ' -f1-3 /proc/loadavg)"
grep '^BAD' "$work/results" | sort | uniq -c | sort -rn | head -20
[ "$bad" -eq 0 ]
