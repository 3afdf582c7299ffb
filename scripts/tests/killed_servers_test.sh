#!/bin/bash
# A test killed outright (SIGKILL: CTest's time-out, which kills the test and the processes it
# started; no EXIT trap runs) leaves no Wine server running for ever: the server a shell test keeps
# (test-lib.sh's `prefix_ready keep`) ends a while after its last program. Nor does ./test.sh's
# session (scripts/wine-env.sh's throwaway prefix and the program that holds it) when the script
# alone is killed: the holder ends with the script, and the server after it.
#
#   killed_servers_test.sh WINE64
set -u
wine="$1"
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/killed-servers-test.XXXXXX)
prefixes=()
cleanup() {
    local p
    for p in "${prefixes[@]}"; do
        WINEPREFIX="$p" wineserver -k >/dev/null 2>&1
    done
    [ -n "${group:-}" ] && kill -KILL -- "-$group" 2>/dev/null
    rm -rf "$work" "${prefixes[@]}"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
. "$top/scripts/wine-env.sh"  # wine_env_server

# The processes whose Wine prefix is PREFIX (its programs, server and services), not those that have
# ended. (The shell reads their environment itself: a loaded machine runs many of Wine's processes,
# and a process started for each would take seconds.)
prefix_processes() {
    local p stat env IFS=$'\n'
    for p in $(pgrep -f 'wine|\.exe'); do
        mapfile -d '' -t env 2>/dev/null <"/proc/$p/environ" || continue
        [[ $'\n'"${env[*]}"$'\n' == *$'\n'"WINEPREFIX=$1"$'\n'* ]] || continue
        read -r stat 2>/dev/null <"/proc/$p/stat" || continue
        [[ "$stat" == *") Z "* ]] || echo "$p"
    done
}

# Starts the script CODE in a process group of its own, waits until it has written its prefix into
# $work/prefix (it then keeps running), and sets prefix.
start() {
    rm -f "$work/prefix"
    setsid bash -c "$1" - "$top" "$wine" "$work/prefix" </dev/null >"$work/said" 2>&1 &
    group=$!
    local _
    for _ in $(seq 1 3000); do
        [ -s "$work/prefix" ] && break
        kill -0 "$group" 2>/dev/null || break
        sleep 0.1
    done
    prefix=$(cat "$work/prefix" 2>/dev/null)
    [ -n "$prefix" ] && prefixes+=("$prefix")
}

# After the kill, the prefix's server and every process in it end (two minutes at most).
ends() {
    local what=$1 _
    [ -n "$(WINEPREFIX="$prefix" wine_env_server)" ] || fail "$what: no server ran before the kill"
    for _ in $(seq 1 1200); do
        [ -z "$(WINEPREFIX="$prefix" wine_env_server)" ] && [ -z "$(prefix_processes "$prefix")" ] && return 0
        sleep 0.1
    done
    fail "$what: the server or a process in the prefix is still there two minutes after the kill: $(prefix_processes "$prefix")"
}

# A shell test: its prefix made, the server kept, a program run; the test and what it started killed.
start '. "$1/scripts/test-lib.sh" killed-servers-shell; wine=$2
       TEST_LIB_KEEP_SECONDS=5 prefix_ready keep
       "$wine" cmd /c exit
       echo "$WINEPREFIX" >"$3"
       exec sleep 1000'
[ -n "$prefix" ] || fail "shell test: it never got ready: $(cat "$work/said")"
kill -KILL -- "-$group"
wait "$group" 2>/dev/null
group=""
[ -n "$prefix" ] && ends "shell test"
[ -n "$prefix" ] && rm -rf "$(dirname "$prefix")"

# ./test.sh's session: the throwaway prefix made, its server and the holder started; the script
# alone killed.
start '. "$1/scripts/wine-env.sh"
       WINE_ENV_HEADLESS=1 WINE_ENV_SERVER_SECONDS=5
       wine_env_start || exit 1
       echo "$WINEPREFIX" >"$3"
       exec sleep 1000'
[ -n "$prefix" ] || fail "test.sh's session: it never got ready: $(cat "$work/said")"
kill -KILL "$group"
wait "$group" 2>/dev/null
[ -n "$prefix" ] && ends "test.sh's session"
kill -KILL -- "-$group" 2>/dev/null
group=""

[ "$failures" -eq 0 ] && echo "PASS"
[ "$failures" -eq 0 ]
