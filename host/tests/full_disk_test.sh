#!/bin/bash
# Whole runs whose output goes to a full disk (a small tmpfs mounted for the test; skipped, exit
# status 77, where the test cannot mount one): every kind of output, written as the filter works or
# after it, says "cannot write OUT: the disk is full", exit status 2, and leaves the old output byte
# for byte, with no temporary file and no kept settings beside it.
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

# Output, options: the PNG and PPM files are written as the filter works (a PNG file's deflated
# rows kept until the end, a PPM file's rows at their place), the others after it.
while read -r name options; do
    out="$work/full/$name"
    printf 'the old output\n' >"$out"
    "$wine" "$bin/fhost.exe" run "$(win "$bin/TestInvert.8bf")" --fresh --in "$(win "$work/noise.ppm")" \
        --out "$(win "$out")" $options >"$work/said" 2>&1
    status=$?
    said=$(tr -d '\r' <"$work/said")
    what="$name${options:+ $options}"
    echo "$what: exit $status: $said"
    [ "$status" -eq 2 ] || fail "$what: exit $status, not 2"
    [[ "$said" == *"cannot write $(win "$out"): the disk is full"* ]] || fail "$what: does not say that the disk is full"
    [ "$(cat "$out")" = "the old output" ] || fail "$what: the old output was not left as it was"
    left=$(cd "$work/full" && ls | grep -v -x "$name")
    [ -z "$left" ] || fail "$what: left $left"
    rm -f "$out"
done <<'EOF'
out.png
out.png --rect 0,0,500,700
out.bmp
out.ppm
out.pgm
out.pam --mode cmyk
EOF
[ "$failures" -eq 0 ] || exit 1
echo "PASS"
