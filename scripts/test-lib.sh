# What the suite's shell tests share, sourced after `set -u` as
#
#   . "$(dirname "$0")/../../scripts/test-lib.sh" NAME
#
# A work folder of the test's own (/tmp/NAME.XXXXXX, in $work) with a fresh Wine prefix in it
# ($WINEPREFIX, quiet, without the .NET and HTML installers), its server ended and the folder removed
# at exit (more to do then: at_exit COMMAND, run before the folder goes); fail() says a failure and
# counts it in $failures; win() turns a Unix path into the Windows one Wine sees.
work=$(mktemp -d "/tmp/$1.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
test_lib_at_exit=""
at_exit() { test_lib_at_exit="$test_lib_at_exit $*;"; }
test_lib_cleanup() {
    wineserver -k >/dev/null 2>&1
    [ -z "$test_lib_at_exit" ] || eval "$test_lib_at_exit"
    rm -rf "$work"
}
trap test_lib_cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
