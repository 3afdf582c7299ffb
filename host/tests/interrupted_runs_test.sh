#!/bin/bash
# fhost runs cut off by the outside world, headless, in a Wine prefix of their own. Each way is tried
# at moments found by halving (too early, too late) until one hits the run while it works; every
# attempt must end in one of the ways allowed, and nothing is left behind but a whole output:
# - changed: another program empties the input file while fhost reads it (fhost maps Netpbm files
#   into memory): "the input file changed while it was read", exit status 2, nothing written;
# - ctrl-c: Ctrl-C (SIGINT, which Wine hands to the console handler): "cancelled", exit status 1,
#   nothing written;
# - killed: the process is killed (SIGKILL) while it writes its output: the temporary file it was
#   writing is gone with it.
#
#   interrupted_runs_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
work=$(mktemp -d /tmp/fhost-interrupted.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
    wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
fhost() { "$wine" "$bin/fhost.exe" "$@"; }

"$wine" wineboot -i >/dev/null 2>&1
wineserver -p >/dev/null 2>&1
# A 24-megapixel picture: the enhancement filter on one thread reads it for a second or more (the
# output is a PNG file, so the input's mapping stands for the pixels during the whole run; writing
# the PNG file takes a second or more too).
fhost run "$(win "$bin/TestInvert.8bf")" --size 6000x4000 --out "$(win "$work/big.ppm")" >/dev/null 2>&1 ||
    fail "could not make the picture"

# One attempt: the run, the action after `delay` ms, and what it left. Sets status, said, left, before.
attempt() {
    local way=$1 delay=$2
    cp "$work/big.ppm" "$work/in.ppm"
    rm -f "$work"/out*
    fhost run "$(win "$bin/BrantRGB.8bf")" --threads 1 --fresh --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/out.png")" >"$work/said" 2>&1 &
    local pid=$!
    # The input's change is timed from the moment fhost maps the file (as Linux shows it in the
    # process's maps), so that a loaded machine's slow start does not move the moment sought.
    if [ "$way" = changed ]; then
        for _ in $(seq 1 3000); do
            local p
            for p in $(pgrep -f "fhost.exe run .*$(basename "$work")"); do
                grep -q "$work/in.ppm" "/proc/$p/maps" 2>/dev/null && break 2
            done
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
    fi
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    before=$(cd "$work" && ls out* 2>/dev/null | tr '\n' ' ')
    case "$way" in
    changed) : >"$work/in.ppm" ;;
    ctrl-c) pkill -INT -f "fhost.exe run .*$(basename "$work")" ;;
    killed) pkill -KILL -f "fhost.exe run .*$(basename "$work")" ;;
    esac
    wait "$pid"
    status=$?
    sleep 0.2  # (a killed process's files are closed by the Wine server)
    said=$(tr -d '\r' <"$work/said")
    left=$(cd "$work" && ls out* 2>/dev/null | tr '\n' ' ')
    echo "$way after $delay ms: exit $status: ${said:-(nothing said)}${before:+ [before: $before]}${left:+ [left: $left]}"
}

# Judges an attempt: hit, early, late; anything else fails the test.
judge() {
    local way=$1 whole=0
    [ "$left" = "out.png " ] && [ "$status" -eq 0 ] && whole=1
    case "$way" in
    changed)
        [ "$status" -eq 2 ] && [ -z "$left" ] && [[ "$said" == *"the input file changed while it was read"* ]] && return 0
        [ "$status" -eq 2 ] && [ -z "$left" ] && [[ "$said" == *"empty file"* ]] && return 1
        ;;
    ctrl-c)
        [ "$status" -eq 1 ] && [ -z "$left" ] && [[ "$said" == *"cancelled"* ]] && return 0
        # Before fhost's own code starts, Wine ends the process as it will, with nothing written.
        [ "$status" -eq 0 ] && [ -z "$left" ] && [ -z "$said" ] && return 1
        ;;
    killed)
        [ "$status" -eq 137 ] && [ -z "$left" ] && [[ "$before" == *".tmp"* ]] && return 0
        [ "$status" -eq 137 ] && [ -z "$left" ] && return 1
        ;;
    esac
    [ "$whole" -eq 1 ] && return 2
    fail "$way: an end that is not allowed"
}

for way in changed ctrl-c killed; do
    early=0 late=0 hit=0 delay=1500  # milliseconds after the start; late 0: not yet known
    [ "$way" = changed ] && delay=0   # (after the mapping)
    for n in $(seq 1 24); do
        # On a loaded machine a run's moments wander from one attempt to the next by more than the
        # moment sought lasts: when the halving has closed in on nothing, it opens up again.
        if [ "$late" -gt 0 ] && [ $((late - early)) -lt 40 ]; then
            early=$(( early > 400 ? early - 400 : 0 )) late=$((late + 400))
        fi
        [ "$n" -gt 1 ] && delay=$(( late ? (early + late) / 2 + RANDOM % 61 - 30 : (early ? 2 * early : 100) ))
        [ "$delay" -lt 0 ] && delay=0
        attempt "$way" "$delay"
        judge "$way"
        case $? in
        0) hit=1; break ;;
        1) early=$delay ;;
        2) late=$delay ;;
        esac
    done
    [ "$hit" -eq 1 ] || fail "$way: never hit the run while it worked"
done
echo "PASS"
