#!/usr/bin/env bash
# Ctrl-C at random moments to `wine64 fhost.exe run` started by hand (not through ./run.sh, which
# closes Wine's own gaps), headless, on a photo-sized picture, each run started while Wine's desktop
# process is not running, as the first run after a pause is. Every run must end within a minute
# of its Ctrl-C: cancelled (exit status 1, "cancelled", the old output as it was, nothing else
# left), complete (exit status 0, the new output whole and the settings kept: the Ctrl-C came too
# late, or Wine dropped it), or killed by Wine before it handles the signal (exit status 130, the
# old output). A run that has not ended is killed with its process group (and any copy of it
# that Wine forked) and counted as hung. The counts of each end are printed; the script ends with
# status 1 when a run hung or ended in another way, or when a run started Wine's desktop. Not a
# test: run it by hand on a tree already built (./test.sh or scripts/build.sh win64); it does not
# build.
#
#   host/ctrlc_runs.sh [--runs N] [--jobs J] [--module FILE] [--filter NAME] [--size WxH] [...]
#
#   --runs N      runs (default 200)
#   --jobs J      runs at once (default 4)
#   --module F    the module, in the tree's bin folder (default QORVA62.8bf)
#   --filter N    its filter (default Glass; none for a module with one filter: --filter "")
#   --size WxH    the picture (default 3264x2448, 8 megapixels)
#   --from MS, --to MS   the Ctrl-C comes MS after the start, drawn between them (default 50, 2000)
#   --bin DIR     the folder of fhost.exe and the modules (default: the 64-bit tree's)
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

runs=200 jobs=4 module=QORVA62.8bf filter=Glass size=3264x2448 from=50 to=2000 bin="$top/build/win64/bin"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --module) module="$2"; shift 2 ;;
    --filter) filter="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --to) to="$2"; shift 2 ;;
    --bin) bin="$(cd "$2" && pwd)"; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "ctrlc_runs: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

for f in fhost.exe TestInvert.8bf "$module"; do
  [ -e "$bin/$f" ] || { echo "ctrlc_runs: $bin/$f is missing; build the 64-bit tree first" >&2; exit 2; }
done
work="$(mktemp -d /tmp/ctrlc-runs.XXXXXX)"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
cleanup() { wineserver -k >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
# The server kept to the end, as for runs one after the other.
wineserver -p >/dev/null 2>&1
"$wine" wineboot -i >/dev/null 2>&1
wineserver -w

desktop_up() {
  local p
  for p in $(pgrep -f 'explorer.exe'); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# The picture, a selection of all of it, the old output and the new (a whole run's).
w=${size%x*} h=${size#*x}
"$wine" "$bin/fhost.exe" run "$(win "$bin/TestInvert.8bf")" --size "$size" --out "$(win "$work/in.ppm")" \
  >/dev/null 2>&1 || { echo "ctrlc_runs: could not make the picture" >&2; exit 1; }
{ printf 'P5\n%d %d\n255\n' "$w" "$h"; head -c $((w * h)) /dev/zero | tr '\0' '\377'; } >"$work/mask.pgm"
args=(run "$(win "$bin/$module")")
[ -n "$filter" ] && args+=(--filter "$filter" --mask "$(win "$work/mask.pgm")")
args+=(--fresh --in "$(win "$work/in.ppm")")
printf 'the old output\n' >"$work/old.png"
t0=$(date +%s%N)
"$wine" "$bin/fhost.exe" "${args[@]}" --out "$(win "$work/new.png")" >"$work/whole" 2>&1 ||
  { echo "ctrlc_runs: a whole run failed: $(cat "$work/whole")" >&2; exit 1; }
echo "a whole run takes $((($(date +%s%N) - t0) / 1000000)) ms; Ctrl-C between $from and $to ms, $jobs runs at once"
for _ in $(seq 1 150); do desktop_up || break; sleep 0.1; done

# One run in DIR: its verdict in DIR/verdict, a word for its end and what it said.
attempt() {
  local d=$1 delay=$2 _ stat
  mkdir -p "$d"
  cp "$work/old.png" "$d/out.png"
  # A process group of its own, as a terminal starts a command; the Ctrl-C goes to the whole group.
  # (Wine's trace of the processes the run starts: its desktop's, when one is started for it)
  setsid env --default-signal=INT WINEDEBUG=-all,+process "$wine" "$bin/fhost.exe" "${args[@]}" \
    --out "$(win "$d/out.png")" </dev/null >"$d/said" 2>&1 &
  local group=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -INT -- "-$group" 2>/dev/null
  local hung=1
  for _ in $(seq 1 600); do
    if ! read -r stat 2>/dev/null <"/proc/$group/stat" || [[ "$stat" == *") Z "* ]]; then
      hung=0
      break
    fi
    sleep 0.1
  done
  # (with any copy of it that Wine forked and that the Ctrl-C caught before it had set itself up)
  [ "$hung" -eq 1 ] && { pgrep -a -g "$group" >"$d/stuck" 2>/dev/null; kill -KILL -- "-$group" 2>/dev/null; }
  wait "$group"
  local status=$? output=other kind=other said left
  sleep 0.2  # (the Wine server closes a process's files after it)
  grep -q 'explorer\.exe.*/desktop' "$d/said" && : >"$d/desktop"
  said=$(grep -v ':trace:' "$d/said" | tr -d '\r' | tr '\n' ' ')
  left=$(cd "$d" && ls | grep -v -x -e said -e out.png -e stuck -e desktop | tr '\n' ' ')
  cmp -s "$d/out.png" "$work/old.png" && output=old
  cmp -s "$d/out.png" "$work/new.png" && output=new
  if [ "$hung" -eq 1 ]; then
    kind=hung
  elif [ "$status" -eq 1 ] && [[ "$said" == *cancelled* ]] && [ "$output" = old ] && [ -z "$left" ]; then
    kind=cancelled
  elif [ "$status" -eq 0 ] && [ "$output" = new ] && [ -z "$(echo "$left" | tr ' ' '\n' | grep -v '^fhost-.*\.params$')" ]; then
    kind=complete  # (with the settings it kept)
  elif [ "$status" -eq 130 ] && [ "$output" = old ] && [ -z "$left" ]; then
    kind=killed-by-wine
  fi
  echo "$kind after $delay ms: exit $status: ${said:-(nothing said)} [output: $output]${left:+ [also left: $left]}" >"$d/verdict"
}

for ((n = 1; n <= runs; n += jobs)); do
  # Each round starts with no desktop process.
  for _ in $(seq 1 150); do desktop_up || break; sleep 0.1; done
  for ((k = n; k < n + jobs && k <= runs; k++)); do
    attempt "$work/run$k" $((from + (RANDOM * 32768 + RANDOM) % (to - from + 1))) &
  done
  wait
done
desktop=$(ls "$work"/run*/desktop 2>/dev/null | wc -l)

bad=0
for kind in cancelled complete killed-by-wine hung other; do
  count=$(cat "$work"/run*/verdict | grep -c "^$kind ")
  echo "$kind: $count"
  case "$kind" in hung|other) [ "$count" -gt 0 ] && bad=1 ;; esac
done
grep -h -e '^hung' -e '^other' "$work"/run*/verdict
for f in "$work"/run*/stuck; do [ -e "$f" ] && { echo "left hanging (${f%/stuck}):"; cat "$f"; }; done
echo "runs that started Wine's desktop process: $desktop"
[ "$desktop" -gt 0 ] && bad=1
exit "$bad"
