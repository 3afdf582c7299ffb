#!/bin/bash
# Installs the suite configuration into a fresh Wine prefix with qconfig and checks that the
# configuration reader finds it there: registry value, suite ini, host ini and folders.
set -u
wine="$1"
qconfig="$2"
. "$(dirname "$0")/../../scripts/test-lib.sh" qconfig-prefix
prefix=$WINEPREFIX
fail() {
    echo "FAIL: $*"
    exit 1
}
prefix_ready

# A fresh prefix knows no configuration: show fails and names the key it looked for.
out=$("$wine" "$qconfig" show 2>&1)
status=$?
out=$(echo "$out" | tr -d '\r')
[ "$status" -ne 0 ] || fail "show succeeded before install: $out"
echo "$out" | grep -q 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Quendal\\Velloran\\7.0' || fail "no warning before install: $out"

"$wine" "$qconfig" install 'C:\Suite\Config' --host 'C:\Suite\Host' || fail "install failed"
out=$("$wine" "$qconfig" show 2>&1 | tr -d '\r') || fail "show failed after install: $out"
echo "$out"
expect() {
    echo "$out" | grep -qxF "$1" || fail "expected '$1'"
}
expect 'ini=C:\Suite\Config\quendalapp.ini'
expect 'ProgramsDir=c:\suite\config\programs\'
expect 'DataDir=c:\suite\config\data\'
expect 'CustomDir=c:\suite\config\custom\'
expect 'VistrelDir=c:\suite\host\'
expect 'BigPalette=0'

drive_c="$prefix/drive_c"
[ -f "$drive_c/Suite/Host/vistrel.ini" ] || fail "no host ini"
grep -q 'PaintArea=pntarea.bmp' "$drive_c/Suite/Host/vistrel.ini" || fail "host ini lacks PaintArea"
grep -q 'UserPalette=..\\config\\custom\\velloran.cpl' "$drive_c/Suite/Host/vistrel.ini" || fail "host ini lacks UserPalette"
for d in Config/programs Config/data Config/custom; do
    [ -d "$drive_c/Suite/$d" ] || fail "folder $d missing"
done
# The catalogues shipped beside qconfig.exe are copied into the data folder; a second install
# leaves a file the data folder has alone.
shipped="$(dirname "$qconfig")/quendal-data"
[ -f "$shipped/pantone.hex" ] || fail "nothing shipped in $shipped"
cmp -s "$shipped/pantone.hex" "$drive_c/Suite/Config/data/pantone.hex" || fail "pantone.hex not installed"
printf 'mine' > "$drive_c/Suite/Config/data/pantone.hex"
"$wine" "$qconfig" install 'C:\Suite\Config' --host 'C:\Suite\Host' >/dev/null || fail "second install failed"
[ "$(cat "$drive_c/Suite/Config/data/pantone.hex")" = mine ] || fail "an installed file was replaced"
ls "$drive_c/Suite/Config/data" | grep -qv '^pantone.hex$' && fail "a temporary file was left in the data folder"
# Both registry views point at the folder (the server writes the registry out when it ends).
wineserver -w
grep -A2 -i 'Quendal\\\\Velloran\\\\7.0\]' "$prefix/system.reg" | grep -q '"ConfigDir"="C:\\\\Suite\\\\Config\\\\"' ||
    fail "64-bit registry value missing"
grep -A2 -i 'Wow6432Node\\\\Quendal\\\\Velloran\\\\7.0\]' "$prefix/system.reg" | grep -q '"ConfigDir"' ||
    fail "32-bit registry value missing"
echo "PASS"
