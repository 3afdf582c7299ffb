#!/bin/bash
# What fhost says when there is no display at all (DISPLAY unset, a Wine prefix of its own, the
# modules in a folder of their own so that the maker's configuration is the test's): a filter's
# message box is printed instead of lost, and the run that it stopped says so; a run that asks for
# a dialog or an about box is refused before the module is called, with words, exit status 2.
#
#   headless_words_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
work=$(mktemp -d /tmp/fhost-headless-words.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
    wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
mkdir -p "$work/m"
for f in fhost.exe BrantRGB.8bf QORVA62.8bf NUX3QXHUB.dll NUX3QX_MX.8bf NUX3QX_PX.8bf NUX3QX_RX.PRS \
         pigmora-starter quendal-data; do
    cp -r "$bin/$f" "$work/m/" || { echo "FAIL: $bin/$f is missing"; exit 1; }
done
# fhost's output (both streams) in $said, its exit status in $status.
run() {
    "$wine" "$work/m/fhost.exe" run "$@" >"$work/said" 2>&1
    status=$?
    said=$(tr -d '\r' <"$work/said")
}
expect() {  # what, status, words...
    local what=$1 want=$2
    shift 2
    [ "$status" -eq "$want" ] || fail "$what: exit $status, not $want: $said"
    for words in "$@"; do
        [[ "$said" == *"$words"* ]] || fail "$what: does not say \"$words\": $said"
    done
}
"$wine" wineboot -i >/dev/null 2>&1

# Pigmora with a style its style file does not hold stops with its box's words on the terminal.
run "$(win "$work/m/QORVA62.8bf")" --filter Pigmora --size 64x48 --fresh --out "$(win "$work/first.png")"
expect "Pigmora, its first run" 0
ini="$work/m/Quendal/pigmora.ini"
[ -f "$ini" ] || fail "no style file at $ini"
sed -i 's/^Current=.*/Current=NoSuchStyle\r/' "$ini"
run "$(win "$work/m/QORVA62.8bf")" --filter Pigmora --size 64x48 --fresh --out "$(win "$work/o.png")"
expect "Pigmora without its style" 1 'fhost: the filter says: Pigmora cannot paint with the style "NoSuchStyle"' \
    "the filter's message above says why"
[ -e "$work/o.png" ] && fail "Pigmora without its style wrote its output"

# Dialogs and about boxes need a display: every module is refused before it is called.
for module in BrantRGB.8bf QORVA62.8bf NUX3QX_MX.8bf NUX3QX_PX.8bf; do
    for ask in --dialog --about; do
        run "$(win "$work/m/$module")" $ask --size 64x48 --out "$(win "$work/o.png")"
        expect "$module $ask" 2 "fhost: $ask needs a display"
    done
done

[ "$failures" -eq 0 ] && echo "PASS"
[ "$failures" -eq 0 ]
