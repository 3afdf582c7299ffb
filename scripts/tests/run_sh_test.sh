#!/bin/bash
# ./run.sh as a user meets it, in a tree of its own whose programs are the build's (BIN_DIR) and
# whose set-up and build are done (their stamps dated ahead), so that what runs is run.sh's own part,
# from a new Wine prefix:
# - a Ctrl-C while Wine makes the prefix, and one while fhost runs, end the first call at once with
#   words, and leave no process in the prefix and no server; the next call ends in the filter's
#   output;
# - without a display (DISPLAY unset, or naming one that cannot be reached) --about and --dialog end
#   at once in fhost's own refusal, exit status 2, and no virtual display is started;
# - a run with --about on a display (a virtual one of the test's own), started beside a run of the
#   same tree and ended by a Ctrl-C while another runs: both other runs end well.
# The runs that a Ctrl-C must find at work, or that must be at work beside one, are the test filter's,
# held at its first band until the test lets them go (FHOST_TESTPLUGIN=hold=...): on a loaded machine
# a short run can begin and end between two looks at the processes.
#
#   run_sh_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/run-sh-test.XXXXXX)
tree="$work/tree"
prefix="$tree/build/wineprefix"
cleanup() {
    local p
    [ -n "${WINE_ENV_XVFB:-}" ] && kill "$WINE_ENV_XVFB" 2>/dev/null
    for p in $(prefix_processes); do kill -KILL "$p" 2>/dev/null; done
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
. "$top/scripts/wine-env.sh"  # wine_env_server: the prefix's server

mkdir -p "$tree/scripts" "$tree/build/win64" "$tree/build/third_party"/{zlib,libpng,libjpeg-turbo}
cp "$top/run.sh" "$tree/"
cp "$top/scripts/wine-env.sh" "$top/scripts/progress.sh" "$top/scripts/setup.sh" "$top/scripts/build.sh" "$tree/scripts/"
ln -s "$bin" "$tree/build/win64/bin"
: >"$tree/build/win64/build.ninja"
for d in zlib libpng libjpeg-turbo; do echo "$d" >"$tree/build/third_party/$d/.debian-source"; done
echo "werror=${SUITE_WERROR:-ON}" >"$tree/build/win64/.run-built"
touch -d '+1 year' "$tree/build/.setup-stamp" "$tree/build/win64/.run-built"

# The processes whose Wine prefix is the tree's (Wine's programs, its server's and its services')
# among those whose command line has PATTERN (default: all of Wine's), not those that have ended.
# (The shell reads their environment itself: a loaded machine runs many of Wine's processes, and a
# process started for each would take seconds.)
prefix_processes() {
    local p stat env IFS=$'\n'
    for p in $(pgrep -f -- "${1:-wine|\.exe}"); do
        mapfile -d '' -t env 2>/dev/null <"/proc/$p/environ" || continue
        [[ $'\n'"${env[*]}"$'\n' == *$'\n'"WINEPREFIX=$prefix"$'\n'* ]] || continue
        read -r stat 2>/dev/null <"/proc/$p/stat" || continue
        [[ "$stat" == *") Z "* ]] || echo "$p"
    done
}
# The first process in the tree's prefix whose command line has PATTERN.
prefix_process() {
    local p
    p=$(prefix_processes "$1")
    [ -n "$p" ] && echo "${p%%$'\n'*}"
}
server() { WINEPREFIX="$prefix" wine_env_server; }

# Starts ./run.sh ARGS in a process group of its own, as a terminal starts a command, output in
# $work/NAME.said, with DISPLAY unset or set to DISPLAY: $! is the group.
start() {
    local name=$1 display=$2 envs=()
    shift 2
    case "$display" in
    unset) envs=(-u DISPLAY) ;;
    *) envs=(DISPLAY="$display") ;;
    esac
    (cd "$work" && exec setsid env --default-signal=INT "${envs[@]}" "$tree/run.sh" "$@" </dev/null >"$work/$name.said" 2>&1) &
}
# Waits (five minutes at most) until a process in the prefix has PATTERN or the group ends.
await() {
    local group=$1 pattern=$2 _
    for _ in $(seq 1 3000); do
        prefix_process "$pattern" >/dev/null && return 0
        kill -0 "$group" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# The hold of run NAME (the test filter's files: NAME.held once it is held, NAME.go lets it go), as
# FHOST_TESTPLUGIN gives it.
hold() { echo "hold=Z:$(echo "$work/$1" | tr / '\\')"; }
# Waits (five minutes at most) until run NAME of the group is held, or the group ends.
await_held() {
    local group=$1 name=$2 end=$((SECONDS + 300))
    while [ "$SECONDS" -lt "$end" ]; do
        [ -e "$work/$name.held" ] && return 0
        kill -0 "$group" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# Waits for the end of the group (a minute at most: then it hangs, and is killed); its status.
finish() {
    local group=$1 _
    for _ in $(seq 1 600); do
        kill -0 "$group" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$group" 2>/dev/null && { fail "$2: still running a minute later"; kill -KILL -- "-$group"; }
    wait "$group"
}
# The Ctrl-C ended the call and left nothing: no process in the prefix, no server.
left_nothing() {
    local what=$1 p _
    # (a process the server has just ended may take a moment to go)
    for _ in $(seq 1 50); do
        [ -z "$(prefix_processes)" ] && break
        sleep 0.1
    done
    for p in $(prefix_processes); do
        fail "$what: a process is left in the prefix: $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"
    done
    [ -z "$(server)" ] || fail "$what: the prefix's server is left"
}

# ---- Ctrl-C in a first call --------------------------------------------------------------------
start first unset
group=$!
await "$group" wineboot || fail "first call: Wine never made its prefix: $(cat "$work/first.said")"
kill -INT -- "-$group"
finish "$group" "first call, Ctrl-C in wineboot"
status=$?
[ "$status" = 1 ] && grep -q '^run\.sh: cancelled' "$work/first.said" ||
    fail "first call, Ctrl-C in wineboot: status $status, said: $(cat "$work/first.said")"
left_nothing "first call, Ctrl-C in wineboot"
[ -f "$prefix/.suite-ready" ] && fail "first call, Ctrl-C in wineboot: the prefix was taken for ready"

# (fhost held in the filter, with its temporary output made)
FHOST_TESTPLUGIN=$(hold first) start first unset run TestInvert.8bf --size 64x64 --out "$work/first.png"
group=$!
await_held "$group" first || fail "first call: fhost never ran the filter: $(cat "$work/first.said")"
kill -INT -- "-$group"
finish "$group" "first call, Ctrl-C in fhost"
status=$?
[ "$status" = 1 ] && grep -q 'cancelled' "$work/first.said" ||
    fail "first call, Ctrl-C in fhost: status $status, said: $(cat "$work/first.said")"
left=$(cd "$work" && ls -d first.png* 2>/dev/null)
[ -z "$left" ] || fail "first call, Ctrl-C in fhost: left $left"
left_nothing "first call, Ctrl-C in fhost"

start first unset
group=$!
finish "$group" "a first call"
status=$?
said=$(tr -d '\r' <"$work/first.said")
{ [ "$status" = 0 ] && grep -qx 'Filters of BrantRGB.8bf:' <<<"$said" && grep -q 'Brantel RGB' <<<"$said" &&
  grep -qx 'Wrote build/out/sample-out.png' <<<"$said"; } || fail "a first call: status $status, said: $said"
[ "$(head -c 8 "$tree/build/out/sample-out.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "a first call: no PNG file in build/out/sample-out.png"
[ -n "$(server)" ] || fail "a call that ended well did not keep its server"

# ---- no display: fhost's own refusal, at once ----------------------------------------------------
unreachable=987
while [ -e "/tmp/.X11-unix/X$unreachable" ]; do unreachable=$((unreachable + 1)); done
for option in --about --dialog; do
    for display in "" ":$unreachable"; do
        start refused "${display:-unset}" run BrantRGB.8bf "$option" --size 64x64 --out "$work/refused.png"
        group=$!
        finish "$group" "$option without a display (${display:-unset})"
        status=$?
        said=$(tr -d '\r' <"$work/refused.said")
        [ "$status" = 2 ] && grep -q -- "^fhost: $option needs a display" <<<"$said" ||
            fail "$option without a display (${display:-unset}): status $status, said: $said"
        for p in $(pgrep -x Xvfb); do
            { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix" &&
                { fail "$option without a display (${display:-unset}): a virtual display was started"; kill "$p"; }
        done
    done
done

# ---- runs side by side ---------------------------------------------------------------------------
# A headless run; beside it a run with --dialog without a display, and one with --about on a display
# of the test's own (no other test's windows lose the focus to its box; without Xvfb, its refusal);
# once the about box is shown, another headless run; the about run's Ctrl-C while that one runs.
# The headless runs are held in the filter until then: the Ctrl-C and the about run's end (which
# ends the prefix's server only when no other call uses it) come while both surely run.
display=""
if command -v Xvfb >/dev/null && command -v xwininfo >/dev/null; then
    wine_env_start_xvfb >/dev/null 2>&1 && display=$DISPLAY
fi
FHOST_TESTPLUGIN=$(hold side1) start side1 unset run TestInvert.8bf --size 3000x3000 --out "$work/side1.png"
side1=$!
await_held "$side1" side1 || fail "side by side: the first run never ran the filter: $(cat "$work/side1.said")"
# (one without a display too: refused, as above, and nothing else)
start refused unset run BrantRGB.8bf --dialog --size 64x64 --out "$work/refused.png"
group=$!
finish "$group" "side by side: --dialog without a display"
status=$?
[ "$status" = 2 ] || fail "side by side: --dialog without a display: status $status, said: $(cat "$work/refused.said")"
# Wine keeps one desktop a prefix, and the one the runs above started on a display that cannot be
# reached has none: a window program of the prefix started within a second or so of their end joins
# it and can make no window (fhost: "DISPLAY names one that cannot be reached"). The about run waits
# until it has gone.
for _ in $(seq 1 300); do
    desktop=""
    for p in $(pgrep -f 'explorer\.exe /desktop'); do
        { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix" && desktop=$p
    done
    [ -z "$desktop" ] && break
    sleep 0.1
done
start about "${display:-unset}" run BrantRGB.8bf --about --size 64x64 --out "$work/about.png"
about=$!
shown=0
if [ -n "$display" ]; then
    # The about box of this run's fhost (Wine names a window's Unix process in _NET_WM_PID).
    for _ in $(seq 1 3000); do
        kill -0 "$about" 2>/dev/null || break
        for w in $(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "About Brantel".*/\1/p'); do
            p=$(xprop -id "$w" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
            [ -n "$p" ] && tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q 'about\.png' && { shown=1; break 2; }
        done
        sleep 0.1
    done
    [ "$shown" = 1 ] || fail "side by side: the about box was never shown: $(cat "$work/about.said")"
fi
FHOST_TESTPLUGIN=$(hold side2) start side2 unset run TestInvert.8bf --size 2000x2000 --out "$work/side2.png"
side2=$!
await_held "$side2" side2 || fail "side by side: the second run never ran the filter: $(cat "$work/side2.said")"
if [ "$shown" = 1 ]; then
    kill -INT -- "-$about"
    finish "$about" "side by side: the about run's Ctrl-C"
    status=$?
    [ "$status" = 1 ] && grep -q 'cancelled' "$work/about.said" ||
        fail "side by side: the about run's Ctrl-C: status $status, said: $(cat "$work/about.said")"
else
    finish "$about" "side by side: the about run without a display"
    status=$?
    [ "$status" = 2 ] || fail "side by side: the about run without a display: status $status, said: $(cat "$work/about.said")"
fi
# The held runs go on to their end.
for run in side1 side2; do
    : >"$work/$run.go"
    finish "${!run}" "side by side: $run"
    status=$?
    [ "$status" = 0 ] && [ -s "$work/$run.png" ] || fail "side by side: $run: status $status, said: $(cat "$work/$run.said")"
done

[ "$failures" -eq 0 ] && echo "PASS"
[ "$failures" -eq 0 ]
