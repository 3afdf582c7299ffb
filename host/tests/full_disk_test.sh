#!/bin/bash
# Whole runs whose output goes to a full disk (a small tmpfs mounted for the test; skipped, exit
# status 77, where the test cannot mount one): every kind of output, written as the filter works or
# after it, is refused with exit status 2 and leaves the old output byte for byte, with no temporary
# file and no kept settings beside it. PNG files say "cannot write OUT: the disk is full"; a Netpbm
# or BMP file, whose size is known before the run, is refused before the filter is called (the
# filter is steered to fail at its first call, which would say so), with the room it takes and the
# room there is. A Netpbm file that fits is written.
#
#   full_disk_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
. "$(dirname "$0")/../../scripts/test-lib.sh" fhost-full-disk
unset DISPLAY
mkdir -p "$work/full"
at_exit 'umount "$work/full" 2>/dev/null'
if ! mount -t tmpfs -o size=256k tmpfs "$work/full" 2>/dev/null; then
    echo "SKIP: cannot mount a small tmpfs here (needs root)"
    exit 77
fi
prefix_ready keep

# Noise compresses to nothing less than itself: 2 MB of it in any kind of file fills 256 KB.
{ printf 'P6\n1000 700\n255\n'; head -c 2100000 /dev/urandom; } >"$work/noise.ppm"

# Output, the room it takes (a Netpbm or BMP file, refused before the run; "-" for PNG), options:
# the PNG files are written as the filter works (their deflated rows kept until the end), one of
# them kept to a rectangle.
while read -r name takes options; do
    out="$work/full/$name"
    printf 'the old output\n' >"$out"
    steer=""
    [ "$takes" = "-" ] || steer="result=-30101@2"
    FHOST_TESTPLUGIN="$steer" "$wine" "$bin/fhost.exe" run "$(win "$bin/TestInvert.8bf")" --fresh \
        --in "$(win "$work/noise.ppm")" --out "$(win "$out")" $options >"$work/said" 2>&1
    status=$?
    said=$(tr -d '\r' <"$work/said")
    what="$name${options:+ $options}"
    echo "$what: exit $status: $said"
    [ "$status" -eq 2 ] || fail "$what: exit $status, not 2"
    if [ "$takes" = "-" ]; then
        [[ "$said" == *"cannot write $(win "$out"): the disk is full"* ]] || fail "$what: does not say that the disk is full"
    else
        words="fhost: cannot write $(win "$out"): there is not the room for it on the disk: it takes ${takes//_/ }, and the disk has "
        room=${said#"$words"}
        [ "$room" != "$said" ] && [[ "$room" =~ ^[0-9.]+\ KB\ \([0-9,]+\ bytes\)\ free$ ]] ||
            fail "$what: does not say the room it takes and the room there is"
    fi
    [ "$(cat "$out")" = "the old output" ] || fail "$what: the old output was not left as it was"
    left=$(cd "$work/full" && ls | grep -v -x "$name")
    [ -z "$left" ] || fail "$what: left $left"
    rm -f "$out"
done <<'EOF'
out.png -
out.png - --rect 0,0,500,700
out.bmp 2.0_MB_(2,100,054_bytes)
out.ppm 2.0_MB_(2,100,016_bytes)
out.pgm 683.6_KB_(700,016_bytes)
out.pam 2.7_MB_(2,800,065_bytes) --mode cmyk
EOF

# A Netpbm file that fits is written: 70 x 100 RGB, 21,014 bytes.
{ printf 'P6\n70 100\n255\n'; head -c 21000 /dev/urandom; } >"$work/small.ppm"
"$wine" "$bin/fhost.exe" run "$(win "$bin/TestInvert.8bf")" --fresh --in "$(win "$work/small.ppm")" \
    --out "$(win "$work/full/small.ppm")" >"$work/said" 2>&1
status=$?
echo "small.ppm: exit $status: $(tr -d '\r' <"$work/said")"
[ "$status" -eq 0 ] || fail "small.ppm: exit $status, not 0"
[ "$(stat -c %s "$work/full/small.ppm" 2>/dev/null)" = 21014 ] || fail "small.ppm: not written whole"
[ "$failures" -eq 0 ] || exit 1
echo "PASS"
