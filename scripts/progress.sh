#!/usr/bin/env bash
# Shows how far a long step has come, from its output on standard input, on standard error:
#
#   scripts/build.sh win64 2>&1 | scripts/progress.sh "run.sh: building build/win64"
#   apt-get install -q ... | scripts/progress.sh --apt "setup: installing packages"
#
# What it does now and how far it is, and the time since it started: on a terminal one line drawn
# again in place every second; otherwise (a log, a pipe) a line of its own at least every
# PROGRESS_SECONDS (5) seconds, also when the step says nothing for a long time (a large file
# compiling), and the last one at the end. The build's own steps are ninja's "[DONE/TOTAL] what"
# lines and CMake's "-- what" lines; anything else it says (a compiler's error, "FAILED: ...", ninja's
# "build stopped") is passed on whole. With --apt, apt-get's lines are its steps, the packages set up
# of those it said it would install how far it is, and nothing is passed on (apt's errors go to its
# standard error, not here).
set -uo pipefail
apt=0
if [ "${1:-}" = --apt ]; then
    apt=1
    shift
fi
label=${1:?what the step is}
every=${PROGRESS_SECONDS:-5}
tty=0
[ -t 2 ] && [ "${TERM:-dumb}" != dumb ] && tty=1
columns=80
if [ "$tty" = 1 ]; then
    columns=$(stty size </dev/tty 2>/dev/null | cut -d' ' -f2)
    [[ "$columns" =~ ^[0-9]+$ ]] && [ "$columns" -gt 20 ] || columns=80
fi

SECONDS=0
done_steps="" total="" what="starting" shown_at="" shown="" drawn=0 partial="" line=""

# The status line: drawn in place on a terminal, a line of its own in a log.
# (show last: only when the line says something new.)
show() {
    local s="$label: "
    [ "${1:-}" = last ] && [ "$tty" = 0 ] && [ "$done_steps/$total $what" = "$shown" ] && return
    shown="$done_steps/$total $what"
    if [ -n "$total" ] && [ "$total" -gt 0 ]; then
        s+="$done_steps/$total ($((done_steps * 100 / total))%), "
    fi
    printf -v s '%s%dm%02ds: %s' "$s" $((SECONDS / 60)) $((SECONDS % 60)) "$what"
    if [ "$tty" = 1 ]; then
        printf '\r\033[K%s' "${s:0:columns-1}" >&2
        drawn=1
    else
        printf '%s\n' "$s" >&2
    fi
    shown_at=$SECONDS
}

# A line of the step's own, whole, above the status line.
say() {
    if [ "$drawn" = 1 ]; then
        printf '\r\033[K' >&2
        drawn=0
    fi
    printf '%s\n' "$1" >&2
}

take() {
    local l=${1%$'\r'}
    if [ "$apt" = 1 ]; then
        case "$l" in
        *" newly installed"*)
            # "0 upgraded, 312 newly installed, 0 to remove and 0 not upgraded."
            local up new
            up=${l%% upgraded*}
            new=${l#*, }
            new=${new%% newly installed*}
            [[ "$up" =~ ^[0-9]+$ ]] && [[ "$new" =~ ^[0-9]+$ ]] && { total=$((up + new)); done_steps=0; }
            ;;
        "Setting up "*)
            [ -n "$done_steps" ] && done_steps=$((done_steps + 1))
            [ -n "$total" ] && [ "$done_steps" -gt "$total" ] && total=$done_steps
            ;;
        esac
        [ -n "$l" ] && what=$l
        return
    fi
    if [[ "$l" =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]]; then
        done_steps=${BASH_REMATCH[1]}
        total=${BASH_REMATCH[2]}
        what=${BASH_REMATCH[3]}
    elif [[ "$l" == "-- "* ]]; then
        what=${l#-- }
    elif [[ "$l" == "ninja: no work to do."* ]] || [ -z "$l" ]; then
        :
    else
        say "$l"
    fi
}

while :; do
    if IFS= read -r -t 1 line; then
        take "$partial$line"
        partial=""
    else
        st=$?
        if [ "$st" -le 128 ]; then
            # The end of the input (with a last line that has no line end).
            [ -n "$partial$line" ] && take "$partial$line"
            break
        fi
        # Nothing for a second: a part of a line may have come.
        partial+=$line
    fi
    if [ "$tty" = 1 ] || [ -z "$shown_at" ] || [ $((SECONDS - shown_at)) -ge "$every" ]; then
        show
    fi
done
show last
[ "$tty" = 1 ] && printf '\n' >&2
exit 0
