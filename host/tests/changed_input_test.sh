#!/bin/bash
# An input file that another program cuts short while fhost reads it (fhost maps Netpbm files into
# memory): the run ends with "the input file changed while it was read", exit status 2, and writes
# nothing, neither the output nor a temporary file; it never crashes. The file is emptied at a
# moment found by halving: too early, fhost finds an empty file (exit 2, its own message); too late,
# the run is done (exit 0, a whole output). Every attempt must end one of these three ways, and one
# of them must hit the run.
#
#   changed_input_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
work=$(mktemp -d /tmp/fhost-changed.XXXXXX)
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
# output is a PNG file, so the input's mapping stands for the pixels during the whole run).
fhost run "$(win "$bin/TestInvert.8bf")" --size 6000x4000 --out "$(win "$work/big.ppm")" >/dev/null 2>&1 ||
    fail "could not make the picture"


early=0 late=0 hit=0 delay=1500  # milliseconds after the start; late 0: not yet known
for attempt in $(seq 1 16); do
    [ "$attempt" -gt 1 ] && delay=$(( late ? (early + late) / 2 : 2 * early ))
    cp "$work/big.ppm" "$work/in.ppm"
    rm -f "$work"/out*
    fhost run "$(win "$bin/BrantRGB.8bf")" --threads 1 --fresh --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/out.png")" >"$work/said" 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    : >"$work/in.ppm"
    wait "$pid"
    status=$?
    said=$(tr -d '\r' <"$work/said")
    left=$(cd "$work" && ls out* 2>/dev/null | tr '\n' ' ')
    echo "emptied after $delay ms: exit $status: ${said:-(nothing said)} ${left:+[left: $left]}"
    if [ "$status" -eq 0 ]; then
        [ -s "$work/out.png" ] || fail "exit 0 without an output"
        late=$delay
    elif [ "$status" -eq 2 ] && [ -z "$left" ] && [[ "$said" == *"the input file changed while it was read"* ]]; then
        hit=1
        break
    elif [ "$status" -eq 2 ] && [ -z "$left" ] && [[ "$said" == *"empty file"* || "$said" == *"shorter"* ]]; then
        early=$delay
    else
        fail "an end that is neither of the three (exit $status, ${left:-no files left})"
    fi
done
[ "$hit" -eq 1 ] || fail "the file was never emptied while the run read it"
echo "PASS"
