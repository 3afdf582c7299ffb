#!/bin/bash
# QORVA62 where its words must reach the terminal: no display at all (DISPLAY unset) and a display
# that names no server (DISPLAY=:987), a Wine prefix of its own, the module in a folder of its own
# with the maker's configuration beside it. Ornavel's, Glass's and Vardane's kept settings with a
# value outside its range are refused in words (exit 1, no picture, the kept settings left byte for
# byte), and the module under another name, which fhost then runs as any other host would, says
# that its filters run only in the paint program they were made for (exit 1, no picture).
#
#   qorva62_headless_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
. "$(dirname "$0")/../../scripts/test-lib.sh" q62-headless
mkdir -p "$work/m"
for f in fhost.exe QORVA62.8bf pigmora-starter quendal-data; do
    cp -r "$bin/$f" "$work/m/" || { echo "FAIL: $bin/$f is missing"; exit 1; }
done
cp "$bin/QORVA62.8bf" "$work/m/Renamed62.8bf"
# fhost's output (both streams) in $said, its exit status in $status; `how` is bare (no display)
# or unreachable (a display that names no server).
run() {
    local how=$1
    shift
    if [ "$how" = bare ]; then
        env -u DISPLAY "$wine" "$work/m/fhost.exe" run "$@" >"$work/said" 2>&1
    else
        env DISPLAY=:987 "$wine" "$work/m/fhost.exe" run "$@" >"$work/said" 2>&1
    fi
    status=$?
    said=$(tr -d '\r' <"$work/said")
}
# The ways the runs below go without a display: none at all (bare); with one out of reach
# (unreachable), where fhost prints the boxes that cannot be shown.
hows=(bare unreachable)
expect() {  # what, status, words...
    local what=$1 want=$2
    shift 2
    [ "$status" -eq "$want" ] || fail "$what: exit $status, not $want: $said"
    for words in "$@"; do
        [[ "$said" == *"$words"* ]] || fail "$what: does not say \"$words\": $said"
    done
}
prefix_ready

# Ornavel's kept settings: a first run keeps its defaults in the .params file beside the output;
# symmetry type 8, blend mode 1 and opacity 100 follow each other there as 32-bit values.
run bare "$(win "$work/m/QORVA62.8bf")" --filter Ornavel --size 96x80 --out "$(win "$work/first.png")"
expect "Ornavel, its first run" 0
params="$work/fhost-QORVA62-3.params"
at=$(LC_ALL=C grep -obUaP '\x08\x00\x00\x00\x01\x00\x00\x00\x64\x00\x00\x00' "$params" | head -n 1 | cut -d: -f1)
[ -n "$at" ] || { echo "FAIL: no symmetry type, blend mode and opacity in $params"; exit 1; }
cp "$params" "$work/params.first"
# Offsets past the symmetry type: the blend mode at 4, the opacity at 8, the source kind at 36, the
# right edge of the area fractions at 80 and the first offset fraction at 112 (doubles).
for damage in "blend mode 10:4:\x0a" "blend mode 0:4:\x00" "opacity 0:8:\x00" "source kind 7:36:\x07" \
    "an area fraction of 1e9:80:\x00\x00\x00\x00\x65\xcd\xcd\x41" \
    "an offset fraction of 1e300:112:\x9c\x75\x00\x88\x3c\xe4\x37\x7e"; do
    IFS=: read -r what offset byte <<<"$damage"
    cp "$work/params.first" "$params"
    printf "$byte" | dd of="$params" bs=1 seek=$((at + offset)) conv=notrunc status=none
    cp "$params" "$work/params.kept"
    for how in "${hows[@]}"; do
        rm -f "$work/o.png"
        run $how "$(win "$work/m/QORVA62.8bf")" --filter Ornavel --size 96x80 --out "$(win "$work/o.png")"
        expect "Ornavel with $what ($how)" 1 \
            "fhost: the filter says: The stored Ornavel settings are damaged and cannot be used." \
            "the filter's message above says why"
        [ -e "$work/o.png" ] && fail "Ornavel with $what ($how) wrote a picture"
        cmp -s "$params" "$work/params.kept" || fail "Ornavel with $what ($how) changed the kept settings"
        echo "ok: Ornavel refused $what ($how)"
    done
done

# Glass's and Vardane's kept settings (16-bit values after the 8 bytes of the head: the angle at
# 14, the smoothness at 16, the width at 18) with a value outside its range: refused in words the
# same way.
{
    printf 'P5\n96 80\n255\n'
    LC_ALL=C awk 'BEGIN { for (y = 0; y < 80; y++) for (x = 0; x < 96; x++)
        printf "%c", (x >= 20 && x < 76 && y >= 16 && y < 64) ? 255 : 0 }'
} >"$work/sel.pgm"
for filter in Glass Vardane; do
    run bare "$(win "$work/m/QORVA62.8bf")" --filter $filter --size 96x80 --mask "$(win "$work/sel.pgm")" \
        --out "$(win "$work/first.png")"
    expect "$filter, its first run" 0
done
for damage in "Vardane:1:smoothness 32767:16:\xff\x7f" "Glass:0:width -5:18:\xfb\xff" \
    "Glass:0:angle 5000:14:\x88\x13"; do
    IFS=: read -r filter index what offset bytes <<<"$damage"
    params="$work/fhost-QORVA62-$index.params"
    [ "$(stat -c %s "$params")" -eq 36 ] || { fail "$params does not hold a bevel block"; continue; }
    printf "$bytes" | dd of="$params" bs=1 seek="$offset" conv=notrunc status=none
    cp "$params" "$work/params.kept"
    for how in "${hows[@]}"; do
        rm -f "$work/o.png"
        run $how "$(win "$work/m/QORVA62.8bf")" --filter $filter --size 96x80 --mask "$(win "$work/sel.pgm")" \
            --out "$(win "$work/o.png")"
        expect "$filter with $what ($how)" 1 \
            "fhost: the filter says: The stored $filter settings are damaged and cannot be used." \
            "the filter's message above says why"
        [ -e "$work/o.png" ] && fail "$filter with $what ($how) wrote a picture"
        cmp -s "$params" "$work/params.kept" || fail "$filter with $what ($how) changed the kept settings"
        echo "ok: $filter refused $what ($how)"
    done
done

# The module under another name: a host of another maker to it.
for how in "${hows[@]}"; do
    for filter in Glass Ornavel; do
        rm -f "$work/o.png"
        run $how "$(win "$work/m/Renamed62.8bf")" --filter $filter --size 96x80 --out "$(win "$work/o.png")"
        expect "a renamed QORVA62, $filter ($how)" 1 \
            "$filter runs only in the paint program the QORVA62 filters were made for" \
            "This program is another host, so $filter cannot run here."
        [[ "$said" == *"-9987"* ]] && fail "a renamed QORVA62, $filter ($how) says: $said"
        [ -e "$work/o.png" ] && fail "a renamed QORVA62, $filter ($how) wrote a picture"
        echo "ok: a renamed QORVA62 said why $filter cannot run ($how)"
    done
done

[ "$failures" -eq 0 ] && echo "PASS"
[ "$failures" -eq 0 ]
