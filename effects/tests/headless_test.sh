#!/bin/bash
# NUX3QX_MX and NUX3QX_PX as a server, a batch job or an ssh session runs them: no display at all
# (DISPLAY unset) and a Wine prefix of their own. Through fhost, in grey, RGB and CMYK, each module
# applies its stored settings (here its defaults) to a picture and changes it; NUX3QX_MX does so
# through an entry point its registration does not list too. A run that wants a dialog is refused
# with a message that says what is missing, never "out of memory". When the test itself has a
# display, every headless result equals the same run's result made with the display. A damaged
# settings file, damaged records in a sound one, a module renamed out of the framework's search
# and an area too small are said in words without a display too, and with a display out of reach.
#
#   headless_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
display="${DISPLAY:-}"
# The runs with the display are made in the test's prefix (the runner's), the others in one of
# their own.
shared="${WINEPREFIX:-}"
. "$(dirname "$0")/../../scripts/test-lib.sh" nx-headless
prefix=$WINEPREFIX
prefix_ready

# Two folders of modules (the settings file is kept beside them): one for the runs without a
# display, one for the same runs with it.
for d in bare shown; do
    mkdir -p "$work/$d"
    for f in NUX3QXHUB.dll NUX3QX_MX.8bf NUX3QX_PX.8bf NUX3QX_RX.PRS; do
        cp "$bin/$f" "$work/$d/" || { echo "FAIL: $bin/$f is missing"; exit 1; }
    done
done

# A 64 x 48 picture with a different colour at every pixel.
{
    printf 'P6\n64 48\n255\n'
    LC_ALL=C awk 'BEGIN { for (y = 0; y < 48; y++) for (x = 0; x < 64; x++)
        printf "%c%c%c", (x * 4) % 256, (y * 5 + 7) % 256, (x * 3 + y * 2) % 256 }'
} >"$work/in.ppm"
[ "$(stat -c %s "$work/in.ppm")" -eq $((13 + 64 * 48 * 3)) ] || { echo "FAIL: the test picture"; exit 1; }

# fhost without a display, in the prefix of its own; the output (stdout and stderr) in $out.
bare() {
    env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$wine" "$bin/fhost.exe" "$@" >"$work/said" 2>&1
    status=$?
    out=$(tr -d '\r' <"$work/said")
}
# The same with the test's own display and prefix.
shown() {
    if [ -n "$shared" ]; then
        WINEPREFIX="$shared" "$wine" "$bin/fhost.exe" "$@" >"$work/said" 2>&1
    else
        env -u WINEPREFIX "$wine" "$bin/fhost.exe" "$@" >"$work/said" 2>&1
    fi
    status=$?
    out=$(tr -d '\r' <"$work/said")
}

# The picture as fhost writes it in each mode, untouched: inverted twice by the host's test filter.
for mode in grey rgb cmyk; do
    for step in "in.ppm once-$mode.pam" "once-$mode.pam plain-$mode.pam"; do
        set -- $step
        bare run "$(win "$bin/TestInvert.8bf")" --in "$(win "$work/$1")" --out "$(win "$work/$2")" \
            --mode "$mode"
        [ "$status" -eq 0 ] || { echo "FAIL: the test filter without a display: exit $status: $out"; exit 1; }
    done
done

runs=()
for module in NUX3QX_MX NUX3QX_PX; do
    for mode in grey rgb cmyk; do runs+=("$module $mode"); done
done
runs+=("NUX3QX_MX rgb 3")  # ENTRYPOINT3, which the registration does not list

for run in "${runs[@]}"; do
    set -- $run
    module=$1 mode=$2 entry=${3:-}
    name="$module-$mode${entry:+-entry$entry}"
    extra=()
    [ -n "$entry" ] && extra=(--entry "$entry")
    bare run "$(win "$work/bare/$module.8bf")" --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/bare/$name.pam")" --mode "$mode" "${extra[@]}"
    if [ "$status" -ne 0 ]; then
        fail "$name without a display: exit $status: $out"
        continue
    fi
    echo "$out" | grep -qi "out of memory" && fail "$name without a display says: $out"
    [ -s "$work/bare/$name.pam" ] || { fail "$name without a display wrote nothing"; continue; }
    cmp -s "$work/bare/$name.pam" "$work/plain-$mode.pam" && fail "$name left the picture as it was"
    if [ -n "$display" ]; then
        shown run "$(win "$work/shown/$module.8bf")" --in "$(win "$work/in.ppm")" \
            --out "$(win "$work/shown/$name.pam")" --mode "$mode" "${extra[@]}"
        if [ "$status" -ne 0 ]; then
            fail "$name with the display: exit $status: $out"
        elif ! cmp -s "$work/bare/$name.pam" "$work/shown/$name.pam"; then
            fail "$name: the result without a display differs from the one with it"
        fi
    fi
    echo "ok: $name"
done

# The two modules do different work.
for mode in grey rgb cmyk; do
    cmp -s "$work/bare/NUX3QX_MX-$mode.pam" "$work/bare/NUX3QX_PX-$mode.pam" &&
        fail "NUX3QX_MX and NUX3QX_PX give the same result in $mode"
done

# A run that wants the dialog says that it cannot be shown: fhost itself, before the module is
# called (exit 2), when there is no display and when the display it was given cannot be reached.
for module in NUX3QX_MX NUX3QX_PX; do
    bare run "$(win "$work/bare/$module.8bf")" --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/bare/$module-dialog.pam")" --mode rgb --dialog
    [ "$status" -eq 2 ] || fail "$module --dialog without a display: exit $status: $out"
    echo "$out" | grep -q "needs a display" || fail "$module --dialog without a display says: $out"
    [ -e "$work/bare/$module-dialog.pam" ] && fail "$module --dialog without a display wrote a picture"
    echo "ok: $module --dialog refused by fhost: $(echo "$out" | tail -n 1)"
    env DISPLAY=:987 WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$wine" "$bin/fhost.exe" run "$(win "$work/bare/$module.8bf")" --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/bare/$module-dialog.pam")" --mode rgb --dialog >"$work/said" 2>&1
    status=$?
    out=$(tr -d '\r' <"$work/said")
    [ "$status" -eq 2 ] || fail "$module --dialog with a display out of reach: exit $status: $out"
    echo "$out" | grep -q "needs a display.*DISPLAY names one that cannot be reached" ||
        fail "$module --dialog with a display out of reach says: $out"
    echo "$out" | grep -qi "out of memory" && fail "$module --dialog with a display out of reach says: $out"
    [ -e "$work/bare/$module-dialog.pam" ] && fail "$module --dialog with a display out of reach wrote a picture"
    echo "ok: $module --dialog with a display out of reach refused by fhost: $(echo "$out" | tail -n 1)"
done

# What a module would say in a box is said without a display too, and a refusal is never exit 0:
# a damaged settings file (the defaults are applied and the file is left as it is, byte for byte)
# and a filter area under 8 x 8 pixels (refused with a code that says the user was told, not "bad
# parameters"). fhost prints the words the module hands to its message box.
mkdir -p "$work/damaged"
for f in NUX3QXHUB.dll NUX3QX_MX.8bf NUX3QX_PX.8bf NUX3QX_RX.PRS; do cp "$bin/$f" "$work/damaged/"; done
head -c 700 /dev/urandom >"$work/damaged/NUX3QXPref.nux"
cp "$work/damaged/NUX3QXPref.nux" "$work/damaged.kept"
for module in NUX3QX_MX NUX3QX_PX; do
    bare run "$(win "$work/damaged/$module.8bf")" --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/damaged/$module.pam")" --mode rgb
    [ "$status" -eq 0 ] || fail "$module with a damaged settings file: exit $status: $out"
    echo "$out" | grep -qF "NUX3QXPref.nux could not be read, so the defaults were used instead." ||
        fail "$module with a damaged settings file says nothing of it: $out"
    cmp -s "$work/damaged/NUX3QXPref.nux" "$work/damaged.kept" || fail "$module changed the damaged settings file"
    cmp -s "$work/damaged/$module.pam" "$work/bare/$module-rgb.pam" ||
        fail "$module with a damaged settings file did not apply its defaults"
    echo "ok: $module told that its damaged settings file could not be read"
    bare run "$(win "$work/bare/$module.8bf")" --size 40x40 --rect 10,10,15,14 \
        --out "$(win "$work/bare/$module-small.png")"
    [ "$status" -eq 1 ] || fail "$module on a 5 x 4 area: exit $status: $out"
    echo "$out" | grep -q "bad parameters" && fail "$module on a 5 x 4 area says: $out"
    echo "$out" | grep -qF "The filter area is 5 x 4 pixels: the filter needs an area of at least 8 x 8 pixels." ||
        fail "$module on a 5 x 4 area does not say why: $out"
    [ -e "$work/bare/$module-small.png" ] && fail "$module on a 5 x 4 area wrote a picture"
    echo "ok: $module refused a 5 x 4 area in words"
done

# fhost with a DISPLAY that names no server (a stale ssh or container setting): like none.
unreachable() {
    env DISPLAY=:987 WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$wine" "$bin/fhost.exe" "$@" >"$work/said" 2>&1
    status=$?
    out=$(tr -d '\r' <"$work/said")
}
# The ways the runs below go without a display: none at all (bare); with one out of reach
# (unreachable), where fhost prints the boxes that cannot be shown.
hows=(bare unreachable)
tool() { env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" "$bin/$1" "${@:2}" >"$work/said" 2>&1; }

# Damaged records in a sound settings file: NUX3QX_MX's state naming no effect (its code
# overwritten in the file's bytes) and NUX3QX_PX's texture record with a gradient part that does
# not read. Each run applies the defaults, names the settings it could not use, exits 0 and leaves
# the file as it was, byte for byte; without a display and with one out of reach alike.
mkdir -p "$work/records"
for f in NUX3QXHUB.dll NUX3QX_MX.8bf NUX3QX_PX.8bf NUX3QX_RX.PRS; do cp "$bin/$f" "$work/records/"; done
settings="$work/records/NUX3QXPref.nux"
# The framework's preferences come with a first run; then the records.
bare run "$(win "$work/records/NUX3QX_MX.8bf")" --in "$(win "$work/in.ppm")" \
    --out "$(win "$work/records/first.pam")" --mode rgb
[ "$status" -eq 0 ] || fail "NUX3QX_MX's first run: exit $status: $out"
tool nx_mx_settings.exe "$(win "$work/records")" gaus || fail "nx_mx_settings: $(cat "$work/said")"
# The state holds the effect's code low byte first: 'gaus' is "suag" in the file.
at=$(LC_ALL=C grep -obUa 'suag' "$settings" | head -n 1 | cut -d: -f1)
cp "$settings" "$work/records.sound"
if [ -z "$at" ]; then
    fail "no effect code in $settings"
else
    printf 'zzzz' | dd of="$settings" bs=1 seek="$at" conv=notrunc status=none
fi
tool nx_px_texture.exe "$(win "$work/records")" damaged || fail "nx_px_texture: $(cat "$work/said")"
cp "$settings" "$work/records.kept"
for how in "${hows[@]}"; do
    for module in NUX3QX_MX NUX3QX_PX; do
        case $module in
        NUX3QX_MX) unused="the effect last chosen (Edge is the default)" ;;
        NUX3QX_PX) unused="the texture" ;;
        esac
        rm -f "$work/records/$module.pam"
        $how run "$(win "$work/records/$module.8bf")" --in "$(win "$work/in.ppm")" \
            --out "$(win "$work/records/$module.pam")" --mode rgb
        [ "$status" -eq 0 ] || fail "$module with a damaged record ($how): exit $status: $out"
        echo "$out" | grep -qF "NUX3QXPref.nux could not be used, so the defaults were used for them: $unused." ||
            fail "$module with a damaged record ($how) does not name it: $out"
        echo "$out" | grep -qF "Those settings are damaged. The file was left as it is" ||
            fail "$module with a damaged record ($how) does not say the file was left: $out"
        cmp -s "$settings" "$work/records.kept" || fail "$module ($how) changed the settings file"
        cmp -s "$work/records/$module.pam" "$work/bare/$module-rgb.pam" ||
            fail "$module with a damaged record ($how) did not apply the defaults"
        echo "ok: $module named its damaged record ($how)"
    done
done
# NUX3QX_MX's state with a value out of its range after the effect's code: an apply mode the
# processes do not know (4 bytes on) and a mix of 99999 (8 bytes on), each named as damaged.
for damage in "an unknown apply mode:4:zzzz" "a mix of 99999:8:\x9f\x86\x01\x00"; do
    [ -n "$at" ] || break
    IFS=: read -r what offset bytes <<<"$damage"
    cp "$work/records.sound" "$settings"
    printf "$bytes" | dd of="$settings" bs=1 seek=$((at + offset)) conv=notrunc status=none
    cp "$settings" "$work/records.kept"
    for how in "${hows[@]}"; do
        rm -f "$work/records/NUX3QX_MX.pam"
        $how run "$(win "$work/records/NUX3QX_MX.8bf")" --in "$(win "$work/in.ppm")" \
            --out "$(win "$work/records/NUX3QX_MX.pam")" --mode rgb
        [ "$status" -eq 0 ] || fail "NUX3QX_MX's state with $what ($how): exit $status: $out"
        echo "$out" | grep -qF "NUX3QXPref.nux could not be used, so the defaults were used for them: the effect last chosen (Edge is the default)." ||
            fail "NUX3QX_MX's state with $what ($how) is not named: $out"
        cmp -s "$settings" "$work/records.kept" || fail "NUX3QX_MX's state with $what ($how) changed the settings file"
        cmp -s "$work/records/NUX3QX_MX.pam" "$work/bare/NUX3QX_MX-rgb.pam" ||
            fail "NUX3QX_MX's state with $what ($how) did not apply the defaults"
        echo "ok: NUX3QX_MX named its state with $what ($how)"
    done
done

# A module renamed out of the framework's search pattern: the framework says which file it looked
# for, where, and that the module it was loaded with has another name; exit 1, no picture.
mkdir -p "$work/renamed"
cp "$bin/NUX3QXHUB.dll" "$work/renamed/"
cp "$bin/NUX3QX_MX.8bf" "$work/renamed/Renamed_MX.8bf"
for how in "${hows[@]}"; do
    $how run "$(win "$work/renamed/Renamed_MX.8bf")" --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/renamed/out.pam")" --mode rgb
    [ "$status" -eq 1 ] || fail "a renamed NUX3QX_MX ($how): exit $status: $out"
    echo "$out" | grep -qF "The framework looks for the module of this filter as a file named NUX3QX_*.8BF that holds the marker \"NX21\"" ||
        fail "a renamed NUX3QX_MX ($how) does not say what was looked for: $out"
    echo "$out" | grep -qF "Renamed_MX.8bf holds this filter, but its name does not match NUX3QX_*.8BF" ||
        fail "a renamed NUX3QX_MX ($how) does not name the module: $out"
    echo "$out" | grep -q -- "-43" && fail "a renamed NUX3QX_MX ($how) says: $out"
    [ -e "$work/renamed/out.pam" ] && fail "a renamed NUX3QX_MX ($how) wrote a picture"
    echo "ok: a renamed NUX3QX_MX said what it looked for ($how)"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "PASS"
