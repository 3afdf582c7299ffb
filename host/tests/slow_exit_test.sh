#!/bin/bash
# Programs give their own exit status however long their end takes. Under Wine a program that ends
# the usual way tells Wine's server that it has ended and only then runs the exit code of its Unix
# libraries; the server kills a program that it still sees half a second later, and the shell reads
# status 137 for a program that completed. On a busy machine that exit code can take so long; here a
# library loaded into every program (LD_PRELOAD) makes it take a second, whatever the load. fhost,
# the settings tool, the test helpers and the test programs must end with their own status all the
# same (their end comes at once: platform/processend).
#
#   slow_exit_test.sh WINE64 BIN_DIR TEST_PROGRAM
set -u
wine="$1"
bin="$2"
test_program="$3"
. "$(dirname "$0")/../../scripts/test-lib.sh" fhost-slow-exit
unset DISPLAY
cc=$(command -v cc || command -v gcc) || { echo "SKIP: no C compiler for the slow library"; exit 77; }
cat >"$work/slow.c" <<'END'
#include <stdlib.h>
#include <unistd.h>
#include <fcntl.h>
/* A second of exit code in every program, and a mark that the library was loaded. */
static void slow(void) { usleep(1000000); }
__attribute__((constructor)) static void init(void) {
    const char* mark = getenv("SLOW_EXIT_MARK");
    if (mark) close(open(mark, O_WRONLY | O_CREAT, 0644));
    atexit(slow);
}
END
"$cc" -shared -fPIC -o "$work/slow.so" "$work/slow.c" || { echo "FAIL: the slow library could not be built"; exit 1; }
prefix_ready keep

# Runs the Wine program and its arguments with the slow library; its status in $status, what it
# said in $work/said.
slow() {
    rm -f "$work/mark"
    SLOW_EXIT_MARK="$work/mark" LD_PRELOAD="$work/slow.so" "$wine" "$@" >"$work/said" 2>&1
    status=$?
    [ -e "$work/mark" ] || fail "$*: the slow library was not loaded"
}

# What the library does to a program that ends the usual way (Wine's own command interpreter).
slow cmd /c exit 3
case "$status" in
    137) ;;
    3) echo "note: this Wine waits for a program's exit code: cmd's own status came through" ;;
    *) fail "cmd /c exit 3: exit $status" ;;
esac

# Each program and its status: a run, a filter that stops, bad usage; the settings tool's usage; a
# test helper's usage; a test program whose tests pass.
plugin=$(win "$bin/TestInvert.8bf")
in=$(win "$work/in.ppm")
out=$(win "$work/out.ppm")
"$wine" "$bin/fhost.exe" run "$plugin" --size 64x48 --out "$in" >/dev/null 2>&1 ||
    { echo "FAIL: no input picture"; exit 1; }
check() {
    local want="$1" words="$2"
    shift 2
    slow "$@"
    [ "$status" = "$want" ] || fail "$*: exit $status, not $want: $(head -n 5 "$work/said")"
    [ -z "$words" ] || grep -q -- "$words" "$work/said" || fail "$*: does not say \"$words\": $(head -n 5 "$work/said")"
}
check 0 "" "$bin/fhost.exe" run "$plugin" --in "$in" --out "$out"
python3 -c 'import sys; a, b = (open(f, "rb").read()[-64 * 48 * 3:] for f in sys.argv[1:])
sys.exit(any(x ^ 255 != y for x, y in zip(a, b)))' "$work/in.ppm" "$work/out.ppm" ||
    fail "the run's output is not the input inverted"
FHOST_TESTPLUGIN="result=-30100@3" check 1 "the filter stopped" \
    "$bin/fhost.exe" run "$plugin" --in "$in" --out "$(win "$work/stopped.ppm")"
[ ! -e "$work/stopped.ppm" ] || fail "a run the filter stopped wrote its output"
check 2 "fhost: " "$bin/fhost.exe" run "$plugin" --size 64x48x --out "$out"
check 0 "" "$bin/fhost.exe" help
check 1 "usage: qconfig" "$bin/qconfig.exe"
if [ -e "$bin/nx_mx_settings.exe" ]; then check 2 "" "$bin/nx_mx_settings.exe"; fi
check 0 "PASSED" "$test_program" --gtest_brief=1

[ "$failures" -eq 0 ] || exit 1
echo "PASS: every program ended with its own status, with a second of exit code"
