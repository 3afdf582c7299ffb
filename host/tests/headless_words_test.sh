#!/bin/bash
# What fhost says where no window can be shown: with no display at all (DISPLAY unset) and with a
# DISPLAY that names a display no server answers (a stale ssh or container setting), in a Wine
# prefix of its own, with the modules in a folder of their own so that the maker's configuration is
# the test's. A filter's message box is printed instead of lost, and the run that it stopped says
# so; a run that asks for a dialog or an about box is refused before the module is called, with
# words, exit status 2. A filter area too small for the filter is said, never a success.
#
#   headless_words_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
. "$(dirname "$0")/../../scripts/test-lib.sh" fhost-headless-words
unset DISPLAY
mkdir -p "$work/m"
for f in fhost.exe BrantRGB.8bf QORVA62.8bf NUX3QXHUB.dll NUX3QX_MX.8bf NUX3QX_PX.8bf NUX3QX_RX.PRS \
         pigmora-starter quendal-data TestInvert.8bf; do
    cp -r "$bin/$f" "$work/m/" || { echo "FAIL: $bin/$f is missing"; exit 1; }
done
# A display number that no server answers (no socket of that number).
unreachable=987
while [ -e "/tmp/.X11-unix/X$unreachable" ]; do unreachable=$((unreachable + 1)); done
# fhost's output (both streams) in $said, its exit status in $status; DISPLAY as $display says
# (empty: unset).
display=""
run() {
    if [ -n "$display" ]; then
        DISPLAY="$display" "$wine" "$work/m/fhost.exe" run "$@" >"$work/said" 2>&1
    else
        "$wine" "$work/m/fhost.exe" run "$@" >"$work/said" 2>&1
    fi
    status=$?
    said=$(tr -d '\r' <"$work/said")
}
expect() {  # what, status, words...
    local what="$1 (DISPLAY ${display:-unset})" want=$2
    shift 2
    [ "$status" -eq "$want" ] || fail "$what: exit $status, not $want: $said"
    for words in "$@"; do
        [[ "$said" == *"$words"* ]] || fail "$what: does not say \"$words\": $said"
    done
}
q62=$(win "$work/m/QORVA62.8bf")
out=$(win "$work/o.png")
prefix_ready

# The first run sets up the maker's configuration (Pigmora's style file and brushes).
run "$q62" --filter Pigmora --size 64x48 --fresh --out "$(win "$work/first.png")"
expect "Pigmora, its first run" 0
ini="$work/m/Quendal/pigmora.ini"
brush="$work/m/Quendal/Brushes/round.bmp"  # the brush of the style "Default"
[ -f "$ini" ] || fail "no style file at $ini"
[ -f "$brush" ] || fail "no brush at $brush"
# Masks of 1 x 1 and 2 x 2 pixels, all selected.
printf 'P5\n1 1\n255\n\377' >"$work/mask1.pgm"
printf 'P5\n2 2\n255\n\377\377\377\377' >"$work/mask2.pgm"

for display in "" ":$unreachable"; do
    if [ -n "$display" ]; then why="DISPLAY names one that cannot be reached ($display)"; else why="DISPLAY names none"; fi

    # Pigmora with a style its style file does not hold, or with a damaged brush, stops with its
    # box's words on the terminal.
    sed -i 's/^Current=.*/Current=NoSuchStyle\r/' "$ini"
    run "$q62" --filter Pigmora --size 64x48 --fresh --out "$out"
    expect "Pigmora without its style" 1 'fhost: the filter says: Pigmora cannot paint with the style "NoSuchStyle"' \
        "the filter's message above says why"
    [ -e "$work/o.png" ] && fail "Pigmora without its style wrote its output"
    sed -i 's/^Current=.*/Current=Default\r/' "$ini"
    cp "$brush" "$work/brush.bmp"
    printf 'BM damaged' >"$brush"
    run "$q62" --filter Pigmora --size 64x48 --fresh --out "$out"
    expect "Pigmora with a damaged brush" 1 "is not a brush Pigmora can paint with" \
        "the filter's message above says why"
    cp "$work/brush.bmp" "$brush"

    # A filter area too small for the filter: the filter says how large an area it needs.
    run "$(win "$work/m/NUX3QX_MX.8bf")" --size 64x48 --rect 0,0,5,4 --out "$out"
    expect "NUX3QX_MX on 5 x 4 pixels" 1 "fhost: the filter says: The filter area is 5 x 4 pixels" \
        "the filter's message above says why"
    run "$(win "$work/m/BrantRGB.8bf")" --size 15x15 --out "$out"
    expect "BrantRGB on 15 x 15 pixels" 1 \
        "fhost: the filter says: The filter area is 15 x 15 pixels: Brantel RGB needs an area of at least 16 x 16 pixels" \
        "the filter's message above says why"
    for n in 1 2; do
        run "$q62" --filter Vardane --size ${n}x$n --mask "$(win "$work/mask$n.pgm")" --fresh --out "$out"
        expect "Vardane on $n x $n pixels" 1 \
            "fhost: the filter says: The picture is $n x $n pixels: Vardane needs a picture at least 3 pixels wide or high" \
            "the filter's message above says why"
    done
    run "$q62" --filter Pigmora --size 1x1 --fresh --out "$out"
    expect "Pigmora on 1 x 1 pixel" 1 \
        "fhost: the filter says: The filter area is 1 x 1 pixels: Pigmora needs an area of at least 2 x 2 pixels" \
        "the filter's message above says why"
    run "$q62" --filter Ornavel --size 49x80 --fresh --out "$out"
    expect "Ornavel on 49 x 80 pixels" 1 \
        "fhost: the filter says: The filter area is 49 x 80 pixels: Ornavel needs an area of at least 50 x 50 pixels" \
        "stopped (9993): the filter's message above says why"
    [ -e "$work/o.png" ] && fail "a refused run wrote its output"

    # Vardane without a selection: its box, and how to give one on the command line.
    run "$q62" --filter Vardane --size 64x48 --fresh --out "$out"
    expect "Vardane without a mask" 1 "fhost: the filter says: This filter requires a mask." \
        "fhost: give the selection with --mask FILE"
    # A fault inside a filter at work is said as one, with its code and place, and nothing is
    # written.
    FHOST_TESTPLUGIN=fault=4 run "$(win "$work/m/TestInvert.8bf")" --size 64x48 --out "$out"
    expect "a filter that faults" 1 "fhost: the filter failed: an access violation (exception 0xC0000005)" \
        "at TestInvert.8bf+0x"
    [ -e "$work/o.png" ] && fail "a filter that faulted wrote its output"
    # QORVA62 under another name: the filter says that this host is not its maker's, and fhost how
    # to have it played.
    cp "$work/m/QORVA62.8bf" "$work/m/Renamed62.8bf"
    run "$(win "$work/m/Renamed62.8bf")" --filter Glass --size 64x48 --fresh --out "$out"
    expect "a renamed QORVA62" 1 "This program is another host, so Glass cannot run here." \
        "fhost: add --maker-host to run it"
    rm -f "$work/m/Renamed62.8bf"

    # Kept settings that hold no block are left as they are, and the run's own are said not kept.
    printf 'abc' >"$work/fhost-QORVA62-3.params"
    run "$q62" --filter Ornavel --size 64x64 --out "$out"
    expect "Ornavel over three bytes of kept settings" 0 "holds no parameter block" \
        "the settings of this run are not kept"
    [ "$(cat "$work/fhost-QORVA62-3.params")" = abc ] || fail "the three bytes of kept settings were changed"
    rm -f "$work/o.png" "$work/fhost-QORVA62-3.params"

    # Dialogs and about boxes need a display: every module is refused before it is called.
    for module in BrantRGB.8bf QORVA62.8bf NUX3QX_MX.8bf NUX3QX_PX.8bf; do
        for ask in --dialog --about; do
            run "$(win "$work/m/$module")" $ask --size 64x48 --out "$out"
            expect "$module $ask" 2 "fhost: $ask needs a display" "$why"
        done
    done
    for filter in Glass Ornavel; do
        run "$q62" --filter $filter --dialog --size 64x48 --out "$out"
        expect "$filter --dialog" 2 "fhost: --dialog needs a display" "$why"
    done
done

# A run that shows no window starts nothing of Wine's window system: not its desktop process (a
# quarter of a second, and a process start that a Ctrl-C can catch half made). The prefix's server
# is kept from here on, as for runs one after the other; each run starts when the desktop that
# Wine's start-up made has ended. Without a display the desktop process may end again before the
# run does: Wine's trace of the processes a run starts tells it as well.
desktop_up() {
    local p
    for p in $(pgrep -f 'explorer.exe'); do
        { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}
display=""
prefix_ready keep
# QORVA62's four filters too (Glass and Vardane with a selection, as their maker's program gives).
printf 'P5\n64 64\n255\n' >"$work/mask.pgm"
head -c $((64 * 64)) /dev/zero | tr '\0' '\377' >>"$work/mask.pgm"
for case in BrantRGB.8bf NUX3QX_MX.8bf NUX3QX_PX.8bf QORVA62.8bf:Glass QORVA62.8bf:Vardane QORVA62.8bf:Pigmora \
            QORVA62.8bf:Ornavel; do
    module=${case%%:*}
    args=()
    [ "$module" = "$case" ] || args=(--filter "${case#*:}" --mask "$(win "$work/mask.pgm")" --fresh)
    for _ in $(seq 1 150); do desktop_up || break; sleep 0.1; done
    desktop_up && { fail "Wine's desktop did not end"; break; }
    WINEDEBUG=-all,+process run "$(win "$work/m/$module")" "${args[@]}" --size 64x64 --out "$out"
    started=$(grep -c 'explorer\.exe.*/desktop' <<<"$said")
    said=$(grep -v ':trace:' <<<"$said")
    expect "$case" 0
    { [ "$started" -gt 0 ] || desktop_up; } && fail "$case, which shows no window, started Wine's desktop"
    rm -f "$work/o.png"
done

[ "$failures" -eq 0 ] && echo "PASS"
[ "$failures" -eq 0 ]
