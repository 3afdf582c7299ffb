#!/bin/bash
# The line that says how far a long step is (scripts/progress.sh), on canned output: ninja's through
# scripts/build.sh, in a log and on a terminal, and apt-get's. A failing build's own words come
# whole, in order, and its steps as a few status lines (how many done of how many, what), the last
# where it stopped; a step that says nothing for a while still gets a line every few seconds; a
# last line without a line end counts.
#
#   progress_test.sh
set -u
progress="$(cd "$(dirname "$0")/.." && pwd)/progress.sh"
work=$(mktemp -d /tmp/progress-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cat >"$work/failed" <<'NINJA'
[0/2] Re-checking globbed directories...
-- Configuring done (1.2s)
[1/5] Building CXX object gfx/CMakeFiles/gfx.dir/a.cpp.obj
[2/5] Building CXX object gfx/CMakeFiles/gfx.dir/c.cpp.obj
FAILED: gfx/CMakeFiles/gfx.dir/c.cpp.obj
x86_64-w64-mingw32-g++-posix -Werror -c gfx/c.cpp -o gfx/CMakeFiles/gfx.dir/c.cpp.obj
gfx/c.cpp:3:5: error: 'foo' was not declared in this scope
    3 |     foo();
      |     ^~~
[3/5] Building CXX object gfx/CMakeFiles/gfx.dir/d.cpp.obj
ninja: build stopped: subcommand failed.
NINJA

# ---- in a log -----------------------------------------------------------------------------------
"$progress" "run.sh: building build/win64" <"$work/failed" 2>"$work/log" >"$work/stdout"
[ $? -eq 0 ] || fail "log: the filter failed"
[ -s "$work/stdout" ] && fail "log: something on standard output: $(cat "$work/stdout")"
# The build's own words, whole and in order, and nothing else of its output.
grep -v '^run\.sh: building build/win64: ' "$work/log" >"$work/words"
sed -n '5,9p;11p' "$work/failed" | diff - "$work/words" >/dev/null ||
    fail "log: the build's words are not whole and in order: $(cat "$work/words")"
grep -q '^\[' "$work/log" && fail "log: a step line of ninja's came through: $(grep '^\[' "$work/log")"
grep -q 'Configuring done' "$work/words" && fail "log: CMake's step line came through"
# Status lines: the first step at once, the last one where it stopped; not a line a step.
status=$(grep -c '^run\.sh: building build/win64: ' "$work/log")
[ "$status" -ge 2 ] && [ "$status" -le 3 ] || fail "log: $status status lines for 5 steps given at once: $(cat "$work/log")"
head -n 1 "$work/log" | grep -qE '^run\.sh: building build/win64: 0/2 \(0%\), [0-9]+m[0-9]{2}s: Re-checking globbed directories\.\.\.$' ||
    fail "log: the first line: $(head -n 1 "$work/log")"
tail -n 1 "$work/log" | grep -qE '^run\.sh: building build/win64: 3/5 \(60%\), [0-9]+m[0-9]{2}s: Building CXX object gfx/CMakeFiles/gfx\.dir/d\.cpp\.obj$' ||
    fail "log: the last line does not say where the build stopped: $(tail -n 1 "$work/log")"

# A last line with no line end; nothing at all.
printf '[1/2] Building a\n[2/2] Linking CXX executable bin/fhost.exe' | "$progress" "b" 2>"$work/log"
tail -n 1 "$work/log" | grep -qE '^b: 2/2 \(100%\), [0-9]+m[0-9]{2}s: Linking CXX executable bin/fhost\.exe$' ||
    fail "a last line without a line end: $(cat "$work/log")"
"$progress" "b" </dev/null 2>"$work/log" || fail "no input: the filter failed"
[ "$(wc -l <"$work/log")" -eq 1 ] || fail "no input: $(cat "$work/log")"

# ---- a step that says nothing for a while: the status again, every PROGRESS_SECONDS ----------------
mkfifo "$work/slow"
PROGRESS_SECONDS=1 "$progress" "b" <"$work/slow" 2>"$work/log" &
filter=$!
exec 3>"$work/slow"
echo '[1/2] Building CXX object big.cpp.obj' >&3
for _ in $(seq 1 300); do
    [ "$(grep -c 'big\.cpp\.obj' "$work/log")" -ge 3 ] && break
    sleep 0.1
done
echo '[2/2] Linking x' >&3
exec 3>&-
wait "$filter"
[ "$(grep -c '^b: 1/2 (50%), [0-9]*m[0-9]*s: Building CXX object big\.cpp\.obj$' "$work/log")" -ge 3 ] ||
    fail "a silent step: no line again while it lasts: $(cat "$work/log")"
first=$(grep -m1 'big' "$work/log" | sed 's/.*, \([0-9]*\)m\([0-9]*\)s:.*/\1\2/')
last=$(grep 'big' "$work/log" | tail -n 1 | sed 's/.*, \([0-9]*\)m\([0-9]*\)s:.*/\1\2/')
[ "$((10#$last))" -gt "$((10#$first))" ] || fail "a silent step: the time does not go on: $(cat "$work/log")"
tail -n 1 "$work/log" | grep -q '^b: 2/2 (100%), .*: Linking x$' || fail "a silent step: the last line: $(cat "$work/log")"

# ---- on a terminal: one line drawn again in place, the build's words on lines of their own ---------
if command -v script >/dev/null; then
    TERM=xterm script -q -e -c "stty cols 60; \"$progress\" 'run.sh: building build/win64' <\"$work/failed\"" /dev/null \
        >"$work/tty" 2>&1 </dev/null
    tr -d '\r' <"$work/tty" | sed 's/\x1b\[K/\n/g' >"$work/tty-lines"
    grep -q $'\x1b\[K' "$work/tty" || fail "terminal: the line is not drawn in place: $(cat -v "$work/tty")"
    grep -qx "gfx/c.cpp:3:5: error: 'foo' was not declared in this scope" "$work/tty-lines" ||
        fail "terminal: the error is not on a line of its own: $(cat -v "$work/tty")"
    long=$(awk '/^run\.sh: building/ && length > 59' "$work/tty-lines")
    [ -z "$long" ] || fail "terminal: a status line wider than the terminal (60): $long"
    grep -q '^run\.sh: building build/win64: 3/5 (60%)' "$work/tty-lines" || fail "terminal: no line says where it stopped"
    tail -c 1 "$work/tty" | od -An -c | grep -q '\\n' || fail "terminal: the last line is not ended"
fi

# ---- apt-get's lines: the packages set up of those it said it would install -------------------------
cat >"$work/apt" <<'APT'
Reading package lists...
The following NEW packages will be installed:
  cmake ninja-build wine64
0 upgraded, 3 newly installed, 0 to remove and 0 not upgraded.
Get:1 http://deb.debian.org/debian bookworm/main amd64 cmake amd64 3.25.1-1 [8,692 kB]
Unpacking cmake (3.25.1-1) ...
Setting up cmake (3.25.1-1) ...
Setting up ninja-build (1.11.1-1) ...
Setting up wine64 (8.0~repack-4) ...
APT
"$progress" --apt "setup: installing" <"$work/apt" 2>"$work/log"
grep -qv '^setup: installing: ' "$work/log" && fail "apt: apt's lines came through: $(cat "$work/log")"
tail -n 1 "$work/log" | grep -qE '^setup: installing: 3/3 \(100%\), [0-9]+m[0-9]{2}s: Setting up wine64 \(8\.0~repack-4\) \.\.\.$' ||
    fail "apt: the last line: $(cat "$work/log")"

[ "$failures" -eq 0 ] && echo "PASS"
[ "$failures" -eq 0 ]
