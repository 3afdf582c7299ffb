#!/bin/bash
# How scripts/wine-env.sh, ./run.sh and ./test.sh handle Wine's prefix and server and a Ctrl-C, with
# stand-ins for Wine's programs (no Wine runs; the stand-ins log what they are asked):
# - a prefix made ready: wineboot, the end of everything it started awaited, then a program must
#   run in it; tried three times; one where no program runs is never taken for ready, and that is
#   said with Wine's own words;
# - every server kept is kept for a time, never for ever;
# - runs side by side in one kept prefix: a run that ends leaves the server to the others; one that
#   was cancelled ends it only when it is alone;
# - a Ctrl-C while the set-up or Wine's start-up runs (programs that take no notice of it) ends
#   ./run.sh and ./test.sh at once, with words, and leaves none of their processes, no virtual
#   display and no throwaway prefix;
# - a Ctrl-C that comes once fhost has ended, while wine_env_fhost looks at its end, leaves the
#   complete run complete.
#
#   wine_env_test.sh
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/wine-env-test.XXXXXX)
cleanup() {
    [ -n "${other:-}" ] && kill "$other" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# ---- the stand-ins -------------------------------------------------------------------------------
mkdir -p "$work/bin"
export STUB_LOG="$work/log" STUB_DIR="$work"
# wine64: "cmd /c exit" fails as many times as $work/fails says; wineboot waits for ever (without
# taking notice of a Ctrl-C, as Wine's does while it makes a prefix) when $work/block is a fifo.
cat >"$work/bin/wine64" <<'STUB'
#!/bin/bash
echo "wine $*" >>"$STUB_LOG"
case "$*" in
*wineboot*)
    if [ -p "$STUB_DIR/block" ]; then
        trap '' INT
        echo $$ >>"$STUB_DIR/blocked"
        read -r _ <"$STUB_DIR/block"
    fi
    ;;
*"cmd /c exit"*)
    n=$(cat "$STUB_DIR/fails" 2>/dev/null || echo 0)
    if [ "$n" -gt 0 ]; then
        echo $((n - 1)) >"$STUB_DIR/fails"
        echo "wine: could not load kernel32.dll, status c0000135" >&2
        exit 1
    fi
    ;;
esac
exit 0
STUB
# wineserver: -p answers "a server runs already" (2), -k "none ran" (1); as Debian's, it writes the
# name of its servers' folder into the prefix.
cat >"$work/bin/wineserver" <<'STUB'
#!/bin/bash
echo "wineserver $*" >>"$STUB_LOG"
[ -d "$WINEPREFIX" ] && echo wine-stub >"$WINEPREFIX/wineserver"
case "$1" in
-p*) exit 2 ;;
-k) exit 1 ;;
esac
exit 0
STUB
chmod +x "$work/bin/wine64" "$work/bin/wineserver"
export PATH="$work/bin:$PATH"

# The log's lines from wineserver and Wine's programs, one word each: boot, await, keep(N), kill,
# check, settings.
steps() {
    sed -n -e 's/^wine .*wineboot.*/boot/p' -e 's/^wineserver -w$/await/p' -e 's/^wineserver -p\(.*\)$/keep(\1)/p' \
        -e 's/^wineserver -k$/kill/p' -e 's/^wine cmd \/c exit$/check/p' -e 's/^wine reg add.*/settings/p' "$STUB_LOG" |
        tr '\n' ' '
}

# ---- a kept prefix made ready --------------------------------------------------------------------
# Programs fail twice, then run.
: >"$STUB_LOG"
echo 2 >"$work/fails"
said=$(
    . "$top/scripts/wine-env.sh"
    WINEPREFIX_OVERRIDE="$work/kept" WINE_ENV_HEADLESS=1
    wine_env_start 2>&1 && echo "started"
    wine_env_stop
)
[[ "$said" == *started ]] || fail "a prefix whose programs run at the third try: not started: $said"
[ -f "$work/kept/.suite-ready" ] || fail "a prefix made at the third try is not ready"
expected="kill boot await keep(600) check kill boot await keep(600) check kill boot await keep(600) check settings keep(600) "
[ "$(steps)" = "$expected" ] || fail "the making of a prefix: $(steps) (expected $expected)"
# Ready: the next run makes nothing, keeps the server and starts nothing else.
: >"$STUB_LOG"
( . "$top/scripts/wine-env.sh"; WINEPREFIX_OVERRIDE="$work/kept" WINE_ENV_HEADLESS=1; wine_env_start; wine_env_stop )
[ "$(steps)" = "keep(600) " ] || fail "a ready prefix: $(steps)"

# A prefix of ours that a making cut short left is begun again from nothing (Wine may take it for
# made); one that Wine made for someone else (no mark of ours) is made ready as it is.
mkdir -p "$work/unfinished" "$work/theirs"
: >"$work/unfinished/.suite-unfinished"
echo half >"$work/unfinished/system.reg"
echo theirs >"$work/theirs/system.reg"
for p in unfinished theirs; do
    ( . "$top/scripts/wine-env.sh"; WINEPREFIX_OVERRIDE="$work/$p" WINE_ENV_HEADLESS=1; wine_env_start; wine_env_stop ) 2>/dev/null
    [ -f "$work/$p/.suite-ready" ] && [ ! -e "$work/$p/.suite-unfinished" ] || fail "$p: not made ready"
done
[ -e "$work/unfinished/system.reg" ] && fail "a prefix of ours cut short was not begun again"
[ "$(cat "$work/theirs/system.reg" 2>/dev/null)" = theirs ] || fail "a prefix not ours was emptied"

# No program ever runs: not ready, and said.
: >"$STUB_LOG"
echo 99 >"$work/fails"
said=$(
    . "$top/scripts/wine-env.sh"
    WINEPREFIX_OVERRIDE="$work/broken" WINE_ENV_HEADLESS=1
    wine_env_start 2>&1 && echo "started"
    wine_env_stop
)
[[ "$said" == *started* ]] && fail "a prefix where no program runs was started"
[[ "$said" == *"could not make its prefix in $work/broken"* && "$said" == *"could not load kernel32.dll"* ]] ||
    fail "a prefix where no program runs: said $said"
[ -f "$work/broken/.suite-ready" ] && fail "a prefix where no program runs was taken for ready"
[ "$(grep -c wineboot "$STUB_LOG")" -eq 3 ] || fail "a prefix where no program runs: $(grep -c wineboot "$STUB_LOG") tries"
rm -f "$work/fails"

# A throwaway prefix: made the same way, its server kept a minute at most, removed at the end.
: >"$STUB_LOG"
prefix=$(
    . "$top/scripts/wine-env.sh"
    WINE_ENV_HEADLESS=1
    wine_env_start && echo "$WINEPREFIX"
    wine_env_stop
)
[[ "$(steps)" == "boot await keep(60) check settings "* ]] || fail "a throwaway prefix: $(steps)"
[ -n "$prefix" ] && [ ! -e "$prefix" ] || fail "a throwaway prefix was left: $prefix"
grep -qx 'wineserver -p' "$STUB_LOG" && fail "a server kept for ever"

# ---- runs side by side in a kept prefix ----------------------------------------------------------
# One run that ends while another is registered (a live process) leaves the server, cancelled or not;
# a cancelled run alone ends it; one that was not cancelled never does.
sleep 1000 &
other=$!
: >"$work/kept/.suite-runs/$other"
for cancelled in 0 1; do
    : >"$STUB_LOG"
    (
        . "$top/scripts/wine-env.sh"
        WINEPREFIX_OVERRIDE="$work/kept" WINE_ENV_HEADLESS=1
        wine_env_start
        [ -f "$WINEPREFIX/.suite-runs/$BASHPID" ] || [ -f "$WINEPREFIX/.suite-runs/$$" ] || echo "FAIL: not registered"
        WINE_ENV_CANCELLED=$cancelled
        wine_env_stop
    )
    grep -q '^wineserver -k' "$STUB_LOG" && fail "a run (cancelled: $cancelled) ended the server another run uses"
done
[ -f "$work/kept/.suite-runs/$other" ] || fail "the other run's registration went"
kill "$other"
wait "$other" 2>/dev/null
other=""
for cancelled in 0 1; do
    : >"$STUB_LOG"
    (
        . "$top/scripts/wine-env.sh"
        WINEPREFIX_OVERRIDE="$work/kept" WINE_ENV_HEADLESS=1
        wine_env_start
        WINE_ENV_CANCELLED=$cancelled
        wine_env_stop
    )
    if [ "$cancelled" = 1 ]; then
        grep -q '^wineserver -k' "$STUB_LOG" || fail "a cancelled run alone left the server"
    else
        grep -q '^wineserver -k' "$STUB_LOG" && fail "a run that was not cancelled ended the kept server"
    fi
done
left=$(ls "$work/kept/.suite-runs")
[ -z "$left" ] || fail "registrations left: $left"

# ---- Ctrl-C: ./run.sh and ./test.sh in a tree of their own --------------------------------------
# The scripts as they are, the set-up and the builds stand-ins (the set-up waits for ever when
# $work/block is a fifo, taking no notice of a Ctrl-C), a build tree that is up to date.
tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/build/win64/bin"
cp "$top/run.sh" "$top/test.sh" "$tree/"
cp "$top/scripts/wine-env.sh" "$top/scripts/progress.sh" "$tree/scripts/"
cat >"$tree/scripts/setup.sh" <<'STUB'
#!/bin/bash
if [ -p "$STUB_DIR/block-setup" ]; then
    trap '' INT
    echo $$ >>"$STUB_DIR/blocked"
    read -r _ <"$STUB_DIR/block-setup"
fi
exit 0
STUB
printf '#!/bin/bash\nexit 0\n' >"$tree/scripts/build.sh"
chmod +x "$tree/scripts/setup.sh" "$tree/scripts/build.sh"
: >"$tree/build/win64/build.ninja"
echo "werror=${SUITE_WERROR:-ON}" >"$tree/build/win64/.run-built"
touch -d '+1 year' "$tree/build/win64/.run-built"

# Starts SCRIPT ARGS in a process group of its own, as a terminal starts a command (a Ctrl-C goes to
# the whole group), waits until a stand-in is blocked, sends the Ctrl-C, and waits for the script's
# end (a minute at most: then it hangs). Sets said, status, blocked (the stand-ins' processes).
ctrl_c() {
    : >"$work/blocked"
    setsid env --default-signal=INT "$@" </dev/null >"$work/said" 2>&1 &
    local group=$! _
    for _ in $(seq 1 600); do
        [ -s "$work/blocked" ] && break
        kill -0 "$group" 2>/dev/null || break
        sleep 0.1
    done
    blocked=$(cat "$work/blocked")
    [ -n "$blocked" ] || fail "$*: never blocked: $(cat "$work/said")"
    kill -INT -- "-$group" 2>/dev/null
    status=""
    for _ in $(seq 1 600); do
        kill -0 "$group" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$group" 2>/dev/null; then
        fail "$*: still running a minute after the Ctrl-C: $(cat "$work/said")"
        kill -KILL -- "-$group" 2>/dev/null
    fi
    wait "$group"
    status=$?
    said=$(cat "$work/said")
}

# No process of the group is left (the stand-ins waiting for ever are gone).
nothing_left() {
    local p stat
    for p in $blocked; do
        read -r stat 2>/dev/null <"/proc/$p/stat" || continue
        [[ "$stat" == *") Z "* ]] && continue
        fail "$1: a process it started is left: $stat"
        kill -KILL "$p"
    done
}

for script in run.sh test.sh; do
    # In the set-up.
    rm -f "$work/block"
    mkfifo "$work/block-setup"
    ctrl_c env -u DISPLAY "$tree/$script"
    [ "$status" = 1 ] && [[ "$said" == *"$script: cancelled"* ]] || fail "$script: Ctrl-C in the set-up: status $status, said: $said"
    nothing_left "$script: Ctrl-C in the set-up"
    rm -f "$work/block-setup"
done

# In Wine's start-up (wineboot, making a new prefix). ./run.sh's kept prefix: its server goes too
# (the run was alone); ./test.sh: its virtual display and its throwaway prefix go.
mkfifo "$work/block"
rm -rf "$tree/build/wineprefix"
: >"$STUB_LOG"
ctrl_c env -u DISPLAY "$tree/run.sh" list TestInvert.8bf
[ "$status" = 1 ] && [[ "$said" == *"run.sh: cancelled"* ]] || fail "run.sh: Ctrl-C in wineboot: status $status, said: $said"
nothing_left "run.sh: Ctrl-C in wineboot"
[ "$(tail -n 1 "$STUB_LOG")" = "wineserver -k" ] || fail "run.sh: Ctrl-C in wineboot: the new prefix's server was left: $(steps)"
[ -f "$tree/build/wineprefix/.suite-ready" ] && fail "run.sh: Ctrl-C in wineboot: the prefix was taken for ready"
[ -z "$(ls "$tree/build/wineprefix/.suite-runs")" ] || fail "run.sh: Ctrl-C in wineboot: the run is still registered"
if command -v Xvfb >/dev/null; then
    before=$(ls -d /tmp/suite-wine.* 2>/dev/null)
    ctrl_c env -u DISPLAY "$tree/test.sh"
    [ "$status" = 1 ] && [[ "$said" == *"test.sh: cancelled"* ]] || fail "test.sh: Ctrl-C in wineboot: status $status, said: $said"
    nothing_left "test.sh: Ctrl-C in wineboot"
    for p in $(pgrep -x Xvfb); do
        { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "STUB_DIR=$work" &&
            { fail "test.sh: Ctrl-C in wineboot: its virtual display was left"; kill "$p"; }
    done
    [ "$(ls -d /tmp/suite-wine.* 2>/dev/null)" = "$before" ] || fail "test.sh: Ctrl-C in wineboot: a throwaway prefix was left"
fi
rm -f "$work/block"

# ---- Ctrl-C once fhost has ended -----------------------------------------------------------------
# fhost (a stand-in) wrote its output and ended; the Ctrl-C comes while wine_env_fhost looks at how it
# ended (held there by a stand-in of its look at the server): the run stays complete, exit status 0,
# the new output, no "cancelled" (the shell once went back to its own handling of a Ctrl-C first, and
# died of it: exit status 130).
cat >"$work/fhost-wine" <<'STUB'
#!/bin/bash
for a in "$@"; do out=$a; done
printf 'new\n' >"$out.tmp" && mv "$out.tmp" "$out"
: >"$STUB_DIR/ended"
exit 0
STUB
chmod +x "$work/fhost-wine"
printf 'old\n' >"$work/out.png"
rm -f "$work/ended"
ctrl_c bash -c '. "$1"; shift
    wine_env_server() {
        if [ -e "$STUB_DIR/ended" ]; then echo "$BASHPID" >>"$STUB_DIR/blocked"; sleep 30; fi
        echo server
    }
    WINE64=$STUB_DIR/fhost-wine WINEPREFIX=$STUB_DIR/kept wine_env_fhost fhost.exe run M --out "$1"' - \
    "$top/scripts/wine-env.sh" "$work/out.png"
[ "$status" = 0 ] && [ "$(cat "$work/out.png")" = new ] && [[ "$said" != *cancelled* ]] ||
    fail "a Ctrl-C once fhost had ended: status $status, said: $said, output: $(cat "$work/out.png")"
nothing_left "a Ctrl-C once fhost had ended"

[ "$failures" -eq 0 ] && echo "PASS"
[ "$failures" -eq 0 ]
