#!/bin/bash
# fhost runs cut off by the outside world, headless, in a Wine prefix of their own.
# - changed: another program empties the input file while fhost reads it (fhost maps Netpbm files
#   into memory): "the input file changed while it was read", exit status 2, nothing written;
# - killed: the process is killed (SIGKILL) while it writes its output: the temporary file it was
#   writing is gone with it.
# Each of these is done once to a run held at its first band in the test filter (FHOST_TESTPLUGIN
# hold: the input mapped, the temporary output made), which it must hit; then to the enhancement
# filter's runs at moments found by halving (too early, too late) until one hits the run while it
# works (on a loaded machine the moments wander: a hit there is not required). Every attempt must end
# in one of the ways allowed, and nothing is left behind but a whole output.
# - ctrl-c: Ctrl-C (SIGINT to the process group, as a terminal sends it) at moments spread from the
#   start of the Wine process to past the end of its run, several runs at once (Wine starts slowly
#   on a loaded machine). Each must end within a minute "cancelled", exit status 1, with the old
#   output byte for byte and nothing else written; or, for a Ctrl-C that came once the run was under
#   way, complete (exit status 0, the new output whole). fhost is run as ./run.sh runs it
#   (wine_env_fhost), where this holds from the first moment, and as `wine64 fhost.exe` alone, where
#   before fhost has made its output Wine's start-up may also kill the process (exit status 130,
#   the old output) or drop the Ctrl-C (the run completes); never exit status 0 and no word.
#   Besides, a run through each way held in the test filter at work must end cancelled.
#
#   interrupted_runs_test.sh WINE64 BIN_DIR
set -u
wine="$1"
bin="$2"
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/test-lib.sh" fhost-interrupted
unset DISPLAY
# One failure ends the test: the runs after it would start from what it left.
fail() {
    echo "FAIL: $*"
    exit 1
}
fhost() { "$wine" "$bin/fhost.exe" "$@"; }

prefix_ready keep
# A 24-megapixel picture: the enhancement filter on one thread reads it for a second or more (the
# output is a PNG file, so the input's mapping stands for the pixels during the whole run; writing
# the PNG file takes a second or more too).
fhost run "$(win "$bin/TestInvert.8bf")" --size 6000x4000 --out "$(win "$work/big.ppm")" >/dev/null 2>&1 ||
    fail "could not make the picture"

# One attempt: the run, the action after `delay` ms, and what it left. Sets status, said, left, before.
# Delay "held": the test filter's run, the action once it is held at its first band, then let go.
attempt() {
    local way=$1 delay=$2 module=BrantRGB.8bf steer="" when="after $2 ms"
    [ "$delay" = held ] && module=TestInvert.8bf steer="hold=$(win "$work/hold")" when="while held"
    cp "$work/big.ppm" "$work/in.ppm"
    rm -f "$work"/out* "$work"/hold.*
    FHOST_TESTPLUGIN=$steer fhost run "$(win "$bin/$module")" --threads 1 --fresh --in "$(win "$work/in.ppm")" \
        --out "$(win "$work/out.png")" >"$work/said" 2>&1 &
    local pid=$!
    if [ "$delay" = held ]; then
        local end=$((SECONDS + 300))
        while [ ! -e "$work/hold.held" ] && kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
            sleep 0.1
        done
        if [ ! -e "$work/hold.held" ]; then
            pkill -KILL -f "fhost.exe run .*$(basename "$work")"
            wait "$pid"
            fail "$way: the test filter was never held: $(cat "$work/said")"
        fi
        delay=0
    # The input's change is timed from the moment fhost maps the file (as Linux shows it in the
    # process's maps), so that a loaded machine's slow start does not move the moment sought.
    elif [ "$way" = changed ]; then
        for _ in $(seq 1 3000); do
            local p
            for p in $(pgrep -f "fhost.exe run .*$(basename "$work")"); do
                grep -q "$work/in.ppm" "/proc/$p/maps" 2>/dev/null && break 2
            done
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
    fi
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    before=$(cd "$work" && ls out* 2>/dev/null | tr '\n' ' ')
    case "$way" in
    changed) : >"$work/in.ppm" ;;
    killed) pkill -KILL -f "fhost.exe run .*$(basename "$work")" ;;
    esac
    : >"$work/hold.go"
    wait "$pid"
    status=$?
    sleep 0.2  # (a killed process's files are closed by the Wine server)
    said=$(tr -d '\r' <"$work/said")
    left=$(cd "$work" && ls out* 2>/dev/null | tr '\n' ' ')
    echo "$way $when: exit $status: ${said:-(nothing said)}${before:+ [before: $before]}${left:+ [left: $left]}"
}

# Judges an attempt: hit, early, late; anything else fails the test.
judge() {
    local way=$1 whole=0
    [ "$left" = "out.png " ] && [ "$status" -eq 0 ] && whole=1
    case "$way" in
    changed)
        [ "$status" -eq 2 ] && [ -z "$left" ] && [[ "$said" == *"the input file changed while it was read"* ]] && return 0
        [ "$status" -eq 2 ] && [ -z "$left" ] && [[ "$said" == *"empty file"* ]] && return 1
        ;;
    killed)
        [ "$status" -eq 137 ] && [ -z "$left" ] && [[ "$before" == *".tmp"* ]] && return 0
        [ "$status" -eq 137 ] && [ -z "$left" ] && return 1
        ;;
    esac
    [ "$whole" -eq 1 ] && return 2
    fail "$way: an end that is not allowed"
}

for way in changed killed; do
    attempt "$way" held
    judge "$way" || fail "$way: the run held at work was not hit"
    early=0 late=0 hit=0 delay=1500  # milliseconds after the start; late 0: not yet known
    [ "$way" = changed ] && delay=0   # (after the mapping)
    for n in $(seq 1 24); do
        # On a loaded machine a run's moments wander from one attempt to the next by more than the
        # moment sought lasts: when the halving has closed in on nothing, it opens up again.
        if [ "$late" -gt 0 ] && [ $((late - early)) -lt 40 ]; then
            early=$(( early > 400 ? early - 400 : 0 )) late=$((late + 400))
        fi
        [ "$n" -gt 1 ] && delay=$(( late ? (early + late) / 2 + RANDOM % 61 - 30 : (early ? 2 * early : 100) ))
        [ "$delay" -lt 0 ] && delay=0
        attempt "$way" "$delay"
        judge "$way"
        case $? in
        0) hit=1; break ;;
        1) early=$delay ;;
        2) late=$delay ;;
        esac
    done
    [ "$hit" -eq 1 ] || echo "$way: the timed attempts never hit the run while it worked (the held one did)"
done

# ---- Ctrl-C ------------------------------------------------------------------------------------
. "$top/scripts/wine-env.sh"  # wine_env_fhost: fhost as ./run.sh runs it
export WINE64="$wine"
printf 'the old output\n' >"$work/old.png"
mkfifo "$work/never"  # (nothing is ever written to it: waits without a process)

# Starts a Ctrl-C run whose output is DIR/out.png in a process group of its own, as a terminal starts
# a command (the Ctrl-C goes to the whole group; SIGINT as the terminal leaves it): $! is the group.
# MODE run.sh: through wine_env_fhost, as ./run.sh runs it; wine64: `wine64 fhost.exe` alone.
ctrl_start() {
    local mode=$1 d=$2 module=${3:-BrantRGB.8bf}
    local a=(run "$(win "$bin/$module")" --threads 1 --fresh --in "$(win "$work/big.ppm")"
             --out "$(win "$d/out.png")")
    if [ "$mode" = run.sh ]; then
        setsid env --default-signal=INT bash -c '. "$1"; shift; wine_env_fhost "$@"' - "$top/scripts/wine-env.sh" \
            "$bin/fhost.exe" "${a[@]}" </dev/null >"$d/said" 2>&1 &
    else
        setsid env --default-signal=INT "$wine" "$bin/fhost.exe" "${a[@]}" </dev/null >"$d/said" 2>&1 &
    fi
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The output of a whole run, and how long one takes with four at once.
longest=0
for i in 1 2 3 4; do
    mkdir -p "$work/ref$i"
    ( t0=$(now_ms); ctrl_start wine64 "$work/ref$i"; wait $! || exit 1; echo $(($(now_ms) - t0)) >"$work/ref$i/ms" ) &
done
wait
for i in 1 2 3 4; do
    [ -s "$work/ref$i/ms" ] && cmp -s "$work/ref$i/out.png" "$work/ref1/out.png" ||
        fail "ctrl-c: a whole run did not write the same output: $(cat "$work/ref$i/said")"
    ms=$(cat "$work/ref$i/ms")
    [ "$ms" -gt "$longest" ] && longest=$ms
done
cp "$work/ref1/out.png" "$work/new.png"
echo "ctrl-c: a whole run takes up to $longest ms with four at once"

# One attempt, in the background: the Ctrl-C DELAY ms after the Wine process started (DELAY "held":
# the test filter's run, once it is held at its first band, which must end cancelled); the verdict in
# DIR/verdict: "ok KIND ..." (KIND cancelled, complete, or wine: a Ctrl-C that Wine's start-up had,
# where that is allowed) or "FAIL ...".
ctrl_attempt() {
    local mode=$1 d=$2 delay=$3
    mkdir -p "$d"
    cp "$work/old.png" "$d/out.png"
    local hold="$work/hold-$(basename "$d")" when="after $delay ms"
    if [ "$delay" = held ]; then
        when="while held"
        FHOST_TESTPLUGIN="hold=$(win "$hold")" ctrl_start "$mode" "$d" TestInvert.8bf
    else
        ctrl_start "$mode" "$d"
    fi
    local group=$! _ p stat kids=""
    if [ "$delay" = held ]; then
        local end=$((SECONDS + 300))
        while [ ! -e "$hold.held" ] && [ -e "/proc/$group" ] && [ "$SECONDS" -lt "$end" ]; do
            read -r -t 0.1 _ <>"$work/never"
        done
    else
        # Moment 0: the Wine process has started (through the shell: its child; the shell's other
        # children are shells). Watched and waited for without starting a process (which takes tens
        # of milliseconds on a loaded machine).
        for _ in $(seq 1 5000); do
            kids=""
            read -r kids 2>/dev/null <"/proc/$group/task/$group/children"  # (one line with no end)
            for p in "$group" $kids; do
                read -r stat 2>/dev/null <"/proc/$p/stat" || continue
                [[ "$stat" == *"(wine"* || "$stat" == *"(fhost.exe)"* ]] && break 2
            done
            [ -e "/proc/$group" ] || break
            read -r -t 0.002 _ <>"$work/never"
        done
        local ms=00$((delay % 1000))
        read -r -t "$((delay / 1000)).${ms: -3}" _ <>"$work/never"
    fi
    # Where the run was when the Ctrl-C went: starting (no temporary output yet: Wine's start-up, or
    # fhost's before it makes its output), working (its temporary output made), written (the new
    # output in place).
    local at=starting first=""
    compgen -G "$d/out.png.tmp*" >/dev/null && at=working
    read -r first <"$d/out.png"
    [ "$first" = "the old output" ] || at=written
    kill -INT -- "-$group" 2>/dev/null
    # A run that has not ended a minute after the Ctrl-C hangs: it is killed, and fails.
    local hung=1
    for _ in $(seq 1 600); do
        if ! read -r stat 2>/dev/null <"/proc/$group/stat" || [[ "$stat" == *") Z "* ]]; then
            hung=0
            break
        fi
        read -r -t 0.1 _ <>"$work/never"
    done
    [ "$hung" -eq 1 ] && kill -KILL -- "-$group"
    wait "$group"
    local status=$?
    sleep 0.2  # (the Wine server closes a process's files after it)
    local said left output=other kind=FAIL
    said=$(tr -d '\r' <"$d/said" | tr '\n' ' ')
    left=$(cd "$d" && ls | grep -v -x -e said -e out.png | tr '\n' ' ')
    cmp -s "$d/out.png" "$work/old.png" && output=old
    cmp -s "$d/out.png" "$work/new.png" && output=new
    if [ "$delay" = held ] && [ ! -e "$hold.held" ]; then
        said="(the test filter was never held) $said"
    elif [ "$hung" -eq 1 ]; then
        said="(did not end within a minute of the Ctrl-C) $said"
    elif [ "$status" -eq 1 ] && [[ "$said" == *cancelled* ]] && [ "$output" = old ] && [ -z "$left" ]; then
        kind="ok cancelled"
    elif [ "$status" -eq 0 ] && [ "$output" = new ] && [ "$at" != starting ] && [[ "$left" != *tmp* ]]; then
        kind="ok complete"  # (too late: the Ctrl-C came once the run was under way)
    elif [ "$mode" = wine64 ] && [ "$at" = starting ] && [ -z "$left" ] &&
         { { [ "$status" -eq 130 ] && [ "$output" = old ]; } || { [ "$status" -eq 0 ] && [ "$output" = new ]; }; }; then
        # Wine had not yet set up its handling of the signal (it killed the process), or dropped
        # it (the run went on to its end). Not allowed even there: exit status 0 and no word with
        # the old output (Wine's own handler ran, not fhost's).
        kind="ok wine"
    elif [ "$mode" = wine64 ] && [ "$at" = starting ] && [ "$status" -eq 139 ] && [[ "$said" == *cancelled* ]] &&
         [ "$output" = old ] && [ -z "$left" ]; then
        # fhost had cancelled the run and was ending its process when Wine's own process died of a
        # segmentation fault: once in some hundreds of Ctrl-Cs in Wine's start-up, under load (a
        # thread of Wine's start-up killed in the middle of its work). The run's end is fhost's;
        # ./run.sh tells it as cancelled.
        kind="ok wine"
    fi
    echo "$kind: $mode, Ctrl-C $when ($at): exit $status: ${said:-(nothing said)} [output: $output]${left:+ [also left: $left]}" \
        >"$d/verdict"
}

# Moments from the start of the Wine process to well past the end of a run: close together in
# Wine's start-up, then spread over the run. Each round runs four at once: an early and a late
# moment through each way.
early=(0 20 50 100 150 250 400 600)
late=()
for k in 1 2 3 4 5 6 7 8; do late+=($((longest * k / 5))); done
n=0
for ((i = 0; i < ${#early[@]}; i++)); do
    for delay in "${early[i]}" "${late[i]}"; do
        for mode in run.sh wine64; do
            n=$((n + 1))
            ctrl_attempt "$mode" "$work/ctrl$n" "$delay" &
        done
    done
    wait
done
# And a run through each way held at work.
for mode in run.sh wine64; do
    n=$((n + 1))
    ctrl_attempt "$mode" "$work/ctrl$n" held &
done
wait
failed=0
for ((k = 1; k <= n; k++)); do
    cat "$work/ctrl$k/verdict"
    [[ "$(cat "$work/ctrl$k/verdict")" == ok* ]] || failed=1
done
[ "$failed" -eq 0 ] || fail "ctrl-c: an end that is not allowed"
for mode in run.sh wine64; do
    grep -h -q "^ok cancelled: $mode, .*(working)" "$work"/ctrl*/verdict ||
        fail "ctrl-c: no $mode run was cancelled while it worked"
done

echo "PASS"
