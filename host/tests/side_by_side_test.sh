#!/bin/bash
# Runs side by side in one folder, as a batch user starts them (xargs -P, make -j): several filters
# of several modules, four at a time, each writing its own output into the one folder and sharing
# the folder's kept settings (fhost-<module>-<index>.params) with the others, on a fresh prefix, so
# that QORVA62's first runs set up the suite configuration side by side too. Every run must end with
# exit status 0 and without a word, write the output a run alone writes, and leave the kept settings
# whole (the bytes a run alone keeps), with no temporary file in the folder.
#
#   side_by_side_test.sh WINE64 BIN_DIR [RUNS] [JOBS]    (12 runs, 4 at a time by default)
set -u
wine="$1"
bin="$2"
runs="${3:-12}"
jobs="${4:-4}"
. "$(dirname "$0")/../../scripts/test-lib.sh" fhost-side-by-side
unset DISPLAY
prefix_ready keep

# The modules and fhost in a folder of their own: the suite configuration goes beside fhost.exe.
mkdir -p "$work/m" "$work/together" "$work/alone"
for f in fhost.exe BrantRGB.8bf QORVA62.8bf NUX3QXHUB.dll NUX3QX_MX.8bf TestInvert.8bf; do
    cp "$bin/$f" "$work/m/" || exit 1
done
cp -r "$bin/quendal-data" "$bin/pigmora-starter" "$work/m/" 2>/dev/null
"$wine" "$work/m/fhost.exe" run "$(win "$work/m/TestInvert.8bf")" --size 120x90 --fresh \
    --out "$(win "$work/in.ppm")" >/dev/null 2>&1 || { echo "FAIL: no input picture"; exit 1; }
rm -f "$work"/fhost-*.params
# A selection for Glass: the middle of the picture.
{
    printf 'P5\n120 90\n255\n'
    LC_ALL=C awk 'BEGIN { for (y = 0; y < 90; y++) for (x = 0; x < 120; x++) printf "%c", (x > 20 && x < 100 && y > 15 && y < 75) ? 255 : 0 }'
} >"$work/mask.pgm"

# Three keep their settings in the folder: the test filter, which counts its runs there (so that
# every run replaces the file), and QORVA62's filters; BrantRGB keeps them in the registry and
# NUX3QX_MX beside the module. Every other run is the test filter's.
cases=("TestInvert.8bf" "QORVA62.8bf --filter Ornavel" "QORVA62.8bf --filter Glass --mask $(win "$work/mask.pgm")"
       "NUX3QX_MX.8bf" "BrantRGB.8bf")
case_of() { if [ $(($1 % 2)) = 0 ]; then echo 0; else echo $((1 + $1 / 2 % (${#cases[@]} - 1))); fi; }

# Run N of case C into FOLDER, its output out-N.ppm; what it says goes to said-N, its exit status to
# status-N.
one() {
    local n="$1" c="$2" folder="$3"
    mapfile -t cases <<<"$cases_text"
    set -- ${cases[c]}
    local module="$1"
    shift
    "$wine" "$work/m/fhost.exe" run "$(win "$work/m/$module")" "$@" --in "$(win "$work/in.ppm")" \
        --out "$(win "$folder/out-$n.ppm")" >"$folder/said-$n" 2>&1
    echo "$?" >"$folder/status-$n"
}
export -f one win
export wine work
export cases_text="$(printf '%s\n' "${cases[@]}")"

# Side by side first: the configuration is not there yet.
for ((n = 0; n < runs; n++)); do echo "$n $(case_of $n)"; done |
    xargs -P "$jobs" -L 1 bash -c 'one "$0" "$1" "$work/together"'
# Then each case alone, twice (the second run reads what the first kept): what a run writes and
# keeps.
for pass in 1 2; do
    for ((c = 0; c < ${#cases[@]}; c++)); do
        one "$c" "$c" "$work/alone"
        [ "$(cat "$work/alone/status-$c")" = 0 ] || fail "${cases[c]} alone: exit $(cat "$work/alone/status-$c"): $(cat "$work/alone/said-$c")"
    done
done

counted=0
for ((n = 0; n < runs; n++)); do
    c=$(case_of $n)
    [ "$c" = 0 ] && counted=$((counted + 1))
    status=$(cat "$work/together/status-$n" 2>/dev/null)
    said=$(tr -d '\r' <"$work/together/said-$n")
    [ "$status" = 0 ] || fail "run $n (${cases[c]}): exit $status"
    [ -z "$said" ] || fail "run $n (${cases[c]}) said: $said"
    cmp -s "$work/together/out-$n.ppm" "$work/alone/out-$c.ppm" || fail "run $n (${cases[c]}): not the output of a run alone"
done
# The settings QORVA62's filters keep are the same for every run: those a run alone keeps. The test
# filter's are the whole record of one of its runs: its tag and a count of 1 to the runs side by
# side (a run that read the count another was replacing counts from the same number).
kept=0
for f in "$work"/alone/fhost-QORVA62-*.params; do
    name=$(basename "$f")
    kept=$((kept + 1))
    cmp -s "$f" "$work/together/$name" || fail "$name is not the settings a run alone keeps"
done
[ "$kept" = 2 ] || fail "QORVA62's filters kept $kept files of settings, not 2"
record=$(od -A n -t x1 "$work/together/fhost-TestInvert-0.params" 2>/dev/null | tr -d ' \n')
count=$((0x${record:14:2}${record:12:2}${record:10:2}${record:8:2}))
[ "${#record}" = 16 ] && [ "${record:0:8}" = 564e4954 ] && [ "$count" -ge 1 ] && [ "$count" -le "$counted" ] ||
    fail "the test filter's settings are not one run's: $record"
left=$(cd "$work/together" && ls | grep -v -E '^(out-[0-9]+\.ppm|said-[0-9]+|status-[0-9]+|fhost-.*\.params)$')
[ -z "$left" ] || fail "left in the folder: $left"
[ "$failures" -eq 0 ] || exit 1
echo "PASS: $runs runs, $jobs at a time"
