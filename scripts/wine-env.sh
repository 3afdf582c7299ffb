# Sourced by the scripts that run Windows programs: a Wine prefix (a throwaway one, or the one named
# by WINEPREFIX_OVERRIDE, which is kept and made ready once), one wineserver kept alive, a virtual
# display. Call wine_env_start, and wine_env_stop when done; the scripts set their traps first, so
# that a Ctrl-C at any moment leaves nothing behind (wine_env_cancel, then wine_env_stop).
# WINE_ENV_HEADLESS=1: the programs make no window, so no virtual display is started for them.
#
# Every server kept is kept for a time after its last program, never for ever: a script killed
# outright (SIGKILL: a test's time-out) cannot end it. A kept prefix's server, with Wine's own
# services, stays WINE_ENV_KEEP_SECONDS (600) after its last program, so that the next call starts
# at once (a cold start costs seconds); a throwaway prefix's WINE_ENV_SERVER_SECONDS (60), though
# wine_env_stop ends it at once. Runs side by side in one kept prefix leave each other's server
# alone: each is registered in the prefix's .suite-runs while it runs, and a run that was cancelled
# ends the server only when no other run is registered.
wine_env_start() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  WINE_ENV_OWN_PREFIX=1
  [ -n "${WINEPREFIX_OVERRIDE:-}" ] && WINE_ENV_OWN_PREFIX=0
  if [ "$WINE_ENV_OWN_PREFIX" = 1 ]; then
    WINEPREFIX="$(mktemp -d /tmp/suite-wine.XXXXXX)"
  else
    WINEPREFIX="$WINEPREFIX_OVERRIDE"
    mkdir -p "$WINEPREFIX"
  fi
  export WINEPREFIX
  wine_env_find_wine
  if [ -z "${DISPLAY:-}" ] && [ "${WINE_ENV_HEADLESS:-0}" != 1 ]; then
    wine_env_start_xvfb || return 1
  fi
  if [ "$WINE_ENV_OWN_PREFIX" = 1 ]; then
    # A throwaway prefix's server is started (kept) before anything else runs: the server Wine starts
    # for the first program ends a few seconds after the last one, and one started again later by a
    # test would be that test's child (see wine_env_hold).
    wine_env_prefix_ready "${WINE_ENV_SERVER_SECONDS:-60}" || {
      echo "wine-env: no Wine prefix could be made in $WINEPREFIX" >&2
      return 1
    }
    wine_env_settings
    # Runs side by side (the tests) in a throwaway prefix: see wine_env_hold.
    wine_env_hold
    return 0
  fi
  local keep="${WINE_ENV_KEEP_SECONDS:-600}"
  # Registered before anything of Wine runs; made ready under a lock of its own, once: two first
  # calls side by side make it one after the other (the second finds it ready).
  mkdir -p "$WINEPREFIX/.suite-runs"
  wine_env_runs_lock
  : >"$WINEPREFIX/.suite-runs/$$"
  WINE_ENV_REGISTERED=$$
  wine_env_runs_unlock
  exec {WINE_ENV_MAKING}>"$WINEPREFIX/.suite-runs/.making"
  flock "$WINE_ENV_MAKING"
  if [ ! -f "$WINEPREFIX/.suite-ready" ]; then
    echo "wine-env: making Wine's prefix in $WINEPREFIX (once; a minute or two)" >&2
    # A prefix that is not ready is no other run's (they wait for the lock): a server left by a
    # making cut short goes first, so that its end can be awaited. One of ours (marked when it was
    # begun in an empty folder) is begun again from nothing: Wine may take one cut short for made and
    # never run a program in it. Another prefix (one named by WINEPREFIX_OVERRIDE that Wine made) is
    # made ready as it is.
    # (Debian's Wine writes the name of its servers' folder, "wineserver", into the prefix for any
    # call, `wineserver -k` too.)
    local ours=0
    if [ -f "$WINEPREFIX/.suite-unfinished" ] ||
       [ -z "$(ls -A "$WINEPREFIX" | grep -vx -e .suite-runs -e wineserver)" ]; then
      ours=1
      : >"$WINEPREFIX/.suite-unfinished"
    fi
    WINE_ENV_CLOSE=$WINE_ENV_MAKING wine_env_quiet wineserver -k || true
    [ "$ours" = 0 ] || wine_env_empty_prefix
    if ! wine_env_prefix_ready "$keep" "$WINE_ENV_MAKING" "$ours" || ! wine_env_settings "$WINE_ENV_MAKING"; then
      exec {WINE_ENV_MAKING}>&-
      WINE_ENV_MAKING=""
      echo "wine-env: Wine could not make its prefix in $WINEPREFIX (three tries)" >&2
      return 1
    fi
    : >"$WINEPREFIX/.suite-ready"
    rm -f "$WINEPREFIX/.suite-unfinished"
  fi
  exec {WINE_ENV_MAKING}>&-
  WINE_ENV_MAKING=""
  if wine_env_quiet wineserver -p"$keep"; then
    # A new server (2: one runs already). Wine's services start with its first program and keep that
    # program's Unix error output until the server ends, minutes later (a log reader waiting for the
    # end of this script's output would wait as long): a program with no output starts them.
    wine_env_quiet env -u DISPLAY "$WINE64" cmd /c exit || true
  fi
  return 0
}

# The lock of a kept prefix's list of runs (.suite-runs: a file named by each run's process id), held
# while a run is added or removed and while a run that ends looks whether it is alone.
wine_env_runs_lock() {
  exec {WINE_ENV_RUNS_LOCK}>"$WINEPREFIX/.suite-runs/.lock"
  flock "$WINE_ENV_RUNS_LOCK"
}
wine_env_runs_unlock() {
  exec {WINE_ENV_RUNS_LOCK}>&-
  WINE_ENV_RUNS_LOCK=""
}

# WINE64: the 64-bit Wine loader.
wine_env_find_wine() {
  WINE64="$(command -v wine64 || true)"
  [ -z "$WINE64" ] && [ -x /usr/lib/wine/wine64 ] && WINE64=/usr/lib/wine/wine64
  [ -z "$WINE64" ] && WINE64="$(command -v wine)"
  export WINE64
}

# Runs a command with no input and its output in the file WINE_ENV_LOG (none when that is empty), in
# the background of a shell that waits for it, so that a signal the shell traps (a Ctrl-C) runs the
# trap at once instead of when the command ends. The command's status; a file descriptor named in
# WINE_ENV_CLOSE is closed for it (a lock: Wine's services, started by the command, would keep it
# for minutes).
wine_env_quiet() {
  local log=${WINE_ENV_LOG:-/dev/null}
  if [ -n "${WINE_ENV_CLOSE:-}" ]; then
    "$@" </dev/null >>"$log" 2>&1 {WINE_ENV_CLOSE}>&- &
  else
    "$@" </dev/null >>"$log" 2>&1 &
  fi
  WINE_ENV_CHILD=$!
  local status=0
  wait "$WINE_ENV_CHILD" || status=$?
  WINE_ENV_CHILD=""
  return "$status"
}

# Makes $WINEPREFIX (whose Wine is $WINE64) ready for programs: Wine makes a prefix for the first
# program that runs in it, and on a loaded machine a program started while that is still going on
# may not find the system's DLLs ("could not load kernel32.dll"). So the prefix is made first and
# everything Wine started for it has ended (its server too; two minutes at most), and then a program
# must run in it; three tries. KEEP (seconds; empty: not kept): the server is kept from then on, that long after its
# last program. LOCK: a lock's file descriptor, which no Wine process may keep. FRESH=1: the prefix
# is ours, made from nothing: a try that failed is emptied before the next one.
# A prefix where no program runs is said, with what Wine said (its errors too) at the last try.
wine_env_prefix_ready() {
  local keep=${1:-} fresh=${3:-1} i status=1
  local WINE_ENV_CLOSE=${2:-} WINE_ENV_LOG
  WINE_ENV_LOG=$(mktemp /tmp/suite-prefix.XXXXXX)
  for i in 1 2 3; do
    [ "$i" -gt 1 ] && [ "$fresh" = 1 ] && wine_env_empty_prefix
    : >"$WINE_ENV_LOG"
    wine_env_quiet env -u DISPLAY WINEDEBUG=-all,err+all "$WINE64" wineboot -i
    # (not for ever: a program of Wine's start-up that hangs ends with the server)
    if ! wine_env_quiet timeout 120 wineserver -w; then
      echo "(Wine's programs had not ended 2 minutes after wineboot: ended)" >>"$WINE_ENV_LOG"
      wine_env_quiet wineserver -k
    fi
    [ -n "$keep" ] && wine_env_quiet wineserver -p"$keep"
    wine_env_quiet env -u DISPLAY WINEDEBUG=-all,err+all "$WINE64" cmd /c exit && { status=0; break; }
    echo "(a program's exit status: $?)" >>"$WINE_ENV_LOG"
    wine_env_quiet wineserver -k
  done
  if [ "$status" != 0 ]; then
    echo "wine-env: no program runs in the Wine prefix $WINEPREFIX (three tries); Wine said at the last:" >&2
    tail -n 30 "$WINE_ENV_LOG" >&2
  fi
  rm -f "$WINE_ENV_LOG"
  return "$status"
}

# Empties $WINEPREFIX but for the list of runs that use it and the mark of an unfinished prefix (see
# wine_env_start).
wine_env_empty_prefix() {
  mkdir -p "$WINEPREFIX"
  find "$WINEPREFIX" -mindepth 1 -maxdepth 1 ! -name .suite-runs ! -name .suite-unfinished -exec rm -rf {} +
}

# No window manager runs on the virtual display: Wine places its windows itself instead of waiting
# for one to manage each top-level window (about 2 s a window otherwise).
wine_env_settings() {
  local WINE_ENV_CLOSE=${1:-}
  wine_env_quiet env -u DISPLAY "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
}

# Wine starts its desktop (explorer.exe) for the first program that needs a window and ends it a
# second after the last program has gone; the programs it starts keep the Unix error output of the
# one that started them. One started by a test would keep that test's output open (and its test
# runner waiting) for as long as any other program runs. So a program of ours, with no output,
# lives as long as the session, and the desktop is started by a program with no output either.
wine_env_hold() {
  local pids i session=$$
  pids="$(mktemp /tmp/suite-hold.XXXXXX)"
  # cmd's "more" reads its input to the end: a pipe from a process that lives as long as the script
  # that started the session (ended by wine_env_stop, or by itself when that script is killed).
  # Out of the job table, so that a script's `wait` does not wait for it.
  { echo "$BASHPID" >"$pids"; exec tail -f /dev/null --pid="$session"; } </dev/null 2>/dev/null |
    "$WINE64" cmd /c more >/dev/null 2>&1 &
  disown $! 2>/dev/null || true
  for i in $(seq 1 50); do
    WINE_ENV_HOLDER="$(cat "$pids" 2>/dev/null)"
    [ -n "$WINE_ENV_HOLDER" ] && break
    sleep 0.1
  done
  rm -f "$pids"
  wine_env_quiet "$WINE64" rundll32.exe user32.dll,GetDesktopWindow || true
}

# A virtual display of our own: Xvfb picks a free display number itself (-displayfd), so runs side by
# side (or in a chroot that shares the host's X sockets) never take each other's display, and nothing
# starts before the server answers.
wine_env_start_xvfb() {
  local n i
  WINE_ENV_FIFO="$(mktemp -u /tmp/suite-xvfb.XXXXXX)"
  mkfifo "$WINE_ENV_FIFO"
  # Out of the terminal's process group: a Ctrl-C is for the program on the display, not for it
  # (a background job of a shell with job control is in a group of its own already). The shell's
  # clean-up ends it.
  if [[ $- == *m* ]]; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WINE_ENV_FIFO" >/dev/null 2>&1 &
  else
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WINE_ENV_FIFO" >/dev/null 2>&1 &
  fi
  WINE_ENV_XVFB=$!
  n=""
  read -r -t 30 n <"$WINE_ENV_FIFO" || true
  rm -f "$WINE_ENV_FIFO"
  WINE_ENV_FIFO=""
  if [ -z "$n" ]; then
    echo "wine-env: the virtual display (Xvfb) did not start" >&2
    kill "$WINE_ENV_XVFB" >/dev/null 2>&1 || true
    WINE_ENV_XVFB=""
    return 1
  fi
  export DISPLAY=":$n"
  # The number is written once the server listens; wait until it also answers a client.
  for i in $(seq 1 100); do
    if command -v xdpyinfo >/dev/null 2>&1; then
      xdpyinfo >/dev/null 2>&1 && return 0
    elif [ -S "/tmp/.X11-unix/X$n" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "wine-env: the virtual display :$n does not answer" >&2
  return 1
}

# For a script's Ctrl-C (or SIGTERM, SIGHUP), before wine_env_stop: ends the processes the script
# started (the program it waits for and whatever that started: a build, Wine's start-up), at once.
# The kept prefix's server goes with it when no other run is registered (see wine_env_stop).
wine_env_cancel() {
  WINE_ENV_CANCELLED=1
  local p pids="" i
  for p in $(wine_env_descendants "$$"); do
    # (not the virtual display: wine_env_stop ends it after the programs on it)
    [ "$p" = "${WINE_ENV_XVFB:-}" ] || pids+=" $p"
  done
  [ -n "$pids" ] || return 0
  kill -TERM $pids 2>/dev/null || true
  # Gone before the script ends (a program that takes no notice is killed after two seconds).
  for i in $(seq 1 20); do
    wine_env_alive $pids || return 0
    sleep 0.1
  done
  kill -KILL $pids 2>/dev/null || true
  return 0
}

# True while one of the processes runs (a process that has ended and waits for its parent to see it
# does not).
wine_env_alive() {
  local p stat
  for p in "$@"; do
    read -r stat 2>/dev/null <"/proc/$p/stat" || continue
    [[ "$stat" == *") Z "* ]] || return 0
  done
  return 1
}

# The processes PID started and those they started, all found before any is ended (the children of
# one ended would be lost); not the shell that lists them.
wine_env_descendants() {
  local c
  for c in $(pgrep -P "$1" 2>/dev/null); do
    [ "$c" = "$BASHPID" ] && continue
    echo "$c"
    wine_env_descendants "$c"
  done
}

wine_env_stop() {
  if [ -n "${WINE_ENV_HOLDER:-}" ]; then
    kill "$WINE_ENV_HOLDER" >/dev/null 2>&1 || true
    WINE_ENV_HOLDER=""
  fi
  if [ "${WINE_ENV_OWN_PREFIX:-0}" = 1 ]; then
    wineserver -k >/dev/null 2>&1 || true
  elif [ -n "${WINE_ENV_REGISTERED:-}" ]; then
    # A kept prefix's server is left to end by itself, unless this run was cancelled and no other
    # run is registered (a run killed outright is not: its process is gone).
    if [ -n "${WINE_ENV_MAKING:-}" ]; then
      exec {WINE_ENV_MAKING}>&-
      WINE_ENV_MAKING=""
    fi
    local r alone=1
    wine_env_runs_lock
    rm -f "$WINEPREFIX/.suite-runs/$WINE_ENV_REGISTERED"
    WINE_ENV_REGISTERED=""
    if [ "${WINE_ENV_CANCELLED:-0}" = 1 ]; then
      for r in "$WINEPREFIX/.suite-runs"/*; do
        [ -f "$r" ] || continue
        if kill -0 "${r##*/}" 2>/dev/null; then alone=0; else rm -f "$r"; fi
      done
      if [ "$alone" = 1 ]; then
        wineserver -k >/dev/null 2>&1 {WINE_ENV_RUNS_LOCK}>&- || true
      fi
    fi
    wine_env_runs_unlock
  fi
  if [ -n "${WINE_ENV_XVFB:-}" ]; then
    kill "$WINE_ENV_XVFB" >/dev/null 2>&1 || true
    WINE_ENV_XVFB=""
  fi
  [ -n "${WINE_ENV_FIFO:-}" ] && rm -f "$WINE_ENV_FIFO"
  if [ "${WINE_ENV_OWN_PREFIX:-0}" = 1 ] && [ -n "${WINEPREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
  return 0
}

# Runs fhost.exe (the path in $1; the arguments after it are fhost's) as a Ctrl-C at any moment
# should end it: "cancelled", exit status 1, the old output as it was; or, when the Ctrl-C came
# after the new output was renamed over the old one, the complete run (exit status 0). In the first
# moments of the process, before Wine has set up its handling of the signal, a Ctrl-C kills the
# process or may be dropped, and Wine's handler of it can hang a process (see README). The shell
# sees the terminal's Ctrl-C too: it hands it on to fhost again every 0.3 s until fhost ends (a
# first Ctrl-C fhost caught asks a filter to stop; a second ends the run at once), kills a fhost
# that has not ended 10 s after the Ctrl-C (its temporary files go with it), and says "cancelled"
# for a fhost that ended without a word or was killed, unless the new output is in place.
#
# fhost says why whenever it fails; a fhost that fails without a word was ended by Wine (its server
# ended, or the process could not be started). That is said, with Wine's own lines, which are kept
# aside from fhost's (Wine's errors too; they are many and harmless in a run without a display) and
# shown only then. Where fhost's error output is a terminal, a run or bench draws its progress bar
# there and keeps it: then only the end of Wine's server is told.
wine_env_fhost() {
  local exe=$1 out="" prev="" a
  shift
  for a in "$@"; do
    [ "$prev" = --out ] && out=$(wine_env_unix_path "$a")
    prev=$a
  done
  local before="" after="" interrupted=0 status=0 again=0 pid resender="" saved
  local server sift="" wine_said="" fifo writer sifter=""
  [ -n "$out" ] && before=$(stat -L -c %d:%i "$out" 2>/dev/null || true)
  server=$(wine_env_server)
  if [ ! -t 2 ] || [ "${1:-}" = list ]; then
    sift=$(mktemp -d /tmp/suite-fhost.XXXXXX)
    wine_said="$sift/wine"
    fifo="$sift/stderr"
    mkfifo "$fifo"
    wine_env_sift "$sift" <"$fifo" &
    sifter=$!
    exec {writer}>"$fifo"
  fi
  saved=$(trap -p INT)
  trap 'interrupted=1' INT
  if [ -n "$sift" ]; then
    WINEDEBUG=-all,err+all "$WINE64" "$exe" "$@" <&0 2>&"$writer" &
  else
    "$WINE64" "$exe" "$@" <&0 &
  fi
  pid=$!
  while :; do
    wait "$pid" 2>/dev/null && status=0 || status=$?
    if [ "$interrupted" = 1 ] && [ -z "$resender" ]; then
      (
        for _ in $(seq 1 33); do
          sleep 0.3
          kill -INT "$pid" 2>/dev/null || exit 0
        done
        # (with any copy of it that Wine forked to start a process and that the Ctrl-C caught
        # before it could start it: such a copy never ends by itself)
        pkill -KILL -P "$pid" 2>/dev/null
        kill -KILL "$pid" 2>/dev/null
      ) &
      resender=$!
    fi
    kill -0 "$pid" 2>/dev/null || break
  done
  if [ "$interrupted" = 1 ]; then
    # A wait the Ctrl-C cut short did not give fhost's status: it is asked for once more (a status
    # already given is not given again: 127).
    wait "$pid" 2>/dev/null && again=0 || again=$?
    [ "$again" != 127 ] && status=$again
    kill "$resender" 2>/dev/null || true
    WINE_ENV_CANCELLED=1
  fi
  if [ -n "$sift" ]; then
    # Everything fhost said is read once the sifter has this line, which comes after it (a program
    # Wine started for fhost, its desktop, may keep the pipe longer).
    printf '\001\n' >&"$writer"
    exec {writer}>&-
    wait "$sifter" 2>/dev/null || true
  fi
  # (The shell's own handling of a Ctrl-C comes back only as this returns: one that comes once fhost
  # has ended, while its end is looked at, must not end the shell and turn a complete run into a
  # killed one.)
  if [ "$interrupted" = 1 ] && { [ "$status" = 0 ] || [ "$status" -gt 128 ]; }; then
    [ -n "$sift" ] && rm -rf "$sift"
    # The new output is a new file in the old one's place: then the run was complete.
    [ -n "$out" ] && after=$(stat -L -c %d:%i "$out" 2>/dev/null || true)
    if [ -n "$after" ] && [ "$after" != "$before" ]; then
      eval "${saved:-trap - INT}"
      return 0
    fi
    echo "fhost: cancelled" >&2
    eval "${saved:-trap - INT}"
    return 1
  fi
  if [ "$interrupted" = 0 ]; then
    local ended=0 said=1
    [ -n "$server" ] && [ "$(wine_env_server)" != "$server" ] && ended=1
    [ -n "$sift" ] && [ ! -e "$sift/fhost" ] && said=0
    [ -n "$out" ] && after=$(stat -L -c %d:%i "$out" 2>/dev/null || true)
    # (a program the server ends may end with exit status 0: then only a word of fhost's or its
    # output in place tells that it ended by itself)
    if [ "$ended" = 1 ] && [ "$status" = 0 ] && { [ "$said" = 1 ] && [ -n "$sift" ] || [ "$after" != "$before" ]; }; then
      ended=0
    fi
    if [ "$ended" = 1 ]; then
      echo "wine-env: fhost was ended: Wine's server for $WINEPREFIX ended during the run, and every program in the prefix with it (\`wineserver -k\` by another program?)" >&2
      [ "$status" != 0 ] || status=1
    elif [ "$status" != 0 ] && [ "$said" = 0 ]; then
      if [ -s "$wine_said" ]; then
        echo "wine-env: fhost ended with exit status $status without a word of its own; Wine said:" >&2
        tail -n 40 "$wine_said" >&2
      else
        echo "wine-env: fhost ended with exit status $status without a word of its own, and Wine said nothing" >&2
      fi
    fi
  fi
  [ -n "$sift" ] && rm -rf "$sift"
  eval "${saved:-trap - INT}"
  return "$status"
}

# Reads fhost's error output until a line "\001": fhost's lines go on to the shell's, Wine's (its
# debug lines "0044:err:...", and what it says whatever WINEDEBUG is: "wine: ...", "wineserver: ...")
# into DIR/wine, the latter also on; DIR/fhost is made at fhost's first line. A Ctrl-C is for fhost,
# whose last words come after it.
wine_env_sift() {
  local dir=$1 line bare
  trap '' INT
  while IFS= read -r line; do
    if [[ "$line" == *$'\001' ]]; then
      line=${line%$'\001'}
      [ -n "$line" ] && { : >"$dir/fhost"; printf '%s\n' "$line" >&2; }
      break
    fi
    bare=${line%$'\r'}
    if [[ "$bare" =~ ^([0-9a-f]+:)+(err|warn|fixme|trace): ]]; then
      printf '%s\n' "$bare" >>"$dir/wine"
    elif [[ "$bare" == wine:* || "$bare" == "wine client error"* || "$bare" == wineserver:* ]]; then
      printf '%s\n' "$bare" >>"$dir/wine"
      printf '%s\n' "$line" >&2
    else
      [ -e "$dir/fhost" ] || : >"$dir/fhost"
      printf '%s\n' "$line" >&2
    fi
  done
}

# Which server Wine's programs in $WINEPREFIX talk to now (its socket), or nothing when none runs.
# (Debian's Wine keeps its servers' folder under a name of its own, written in the prefix.)
wine_env_server() {
  local dir="/tmp/.wine-$(id -u)" name=""
  if [ -r "$WINEPREFIX/wineserver" ]; then read -r name <"$WINEPREFIX/wineserver" || true; fi
  [ -z "$name" ] || dir="/tmp/$name"
  dir+="/server-$(printf '%x-%x' "$(stat -c %d "$WINEPREFIX" 2>/dev/null || echo 0)" \
    "$(stat -c %i "$WINEPREFIX" 2>/dev/null || echo 0)")"
  stat -c '%i %z' "$dir/socket" 2>/dev/null || true
}

# The Unix path of a path as a Windows program in the prefix takes it (a drive letter through the
# prefix's dosdevices, Z: being /; backslashes as slashes; a relative path stays relative).
wine_env_unix_path() {
  local p=$1 d
  case "$p" in
  [A-Za-z]:*)
    d=${p:0:1}
    p="$WINEPREFIX/dosdevices/${d,,}:${p:2}"
    ;;
  esac
  printf '%s' "${p//\\//}"
}
