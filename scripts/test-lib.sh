# What the suite's shell tests share, sourced after `set -u` as
#
#   . "$(dirname "$0")/../../scripts/test-lib.sh" NAME
#
# A work folder of the test's own (/tmp/NAME.XXXXXX, in $work) with a fresh Wine prefix in it
# ($WINEPREFIX, quiet, without the .NET and HTML installers), its server ended and the folder removed
# at exit (more to do then: at_exit COMMAND, run before the folder goes); fail() says a failure and
# counts it in $failures; win() turns a Unix path into the Windows one Wine sees; prefix_ready makes
# the prefix (the caller's $wine runs Wine) before the test's first program.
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

# Wine makes a prefix for the first program that runs in it, and on a loaded machine a program
# started while that is still going on may not find the system's DLLs ("could not load
# kernel32.dll"). So the prefix is made first and everything Wine started for it has ended (its
# server too) before the test starts; a program must then run in it (wine_env_prefix_ready, as
# ./run.sh makes its prefix). `prefix_ready keep`: the prefix's server is then kept, so that Wine
# starts the next program at once, until TEST_LIB_KEEP_SECONDS (60) after its last program: a test
# killed outright (CTest's time-out) leaves no server running for ever.
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
prefix_ready() {
    local keep=""
    [ "${1:-}" = keep ] && keep=${TEST_LIB_KEEP_SECONDS:-60}
    WINE64=$wine wine_env_prefix_ready "$keep" && return 0
    echo "FAIL: no Wine prefix could be made in $WINEPREFIX"
    exit 1
}
