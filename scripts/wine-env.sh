# Sourced by the scripts that run Windows programs: a Wine prefix (a throwaway one, or the one named
# by WINEPREFIX_OVERRIDE, which is kept and made ready once), one wineserver kept alive, a virtual
# display. Call wine_env_start, and wine_env_stop when done (the scripts trap it).
# WINE_ENV_HEADLESS=1: the programs make no window, so no virtual display is started for them.
wine_env_start() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$(mktemp -d /tmp/suite-wine.XXXXXX)}"
  WINE_ENV_OWN_PREFIX=1
  [ -n "${WINEPREFIX_OVERRIDE:-}" ] && WINE_ENV_OWN_PREFIX=0
  WINE64="$(command -v wine64 || true)"
  [ -z "$WINE64" ] && [ -x /usr/lib/wine/wine64 ] && WINE64=/usr/lib/wine/wine64
  [ -z "$WINE64" ] && WINE64="$(command -v wine)"
  export WINE64
  if [ -z "${DISPLAY:-}" ] && [ "${WINE_ENV_HEADLESS:-0}" != 1 ]; then
    wine_env_start_xvfb || return 1
  fi
  if [ "$WINE_ENV_OWN_PREFIX" = 1 ]; then
    # A throwaway prefix's server lives until wine_env_stop. It is started before anything else:
    # the server Wine starts for the first program ends a few seconds after the last one, and
    # one started again later by a test would be that test's child (see wine_env_hold).
    wineserver -p >/dev/null 2>&1 || true
  else
    # A kept prefix's server, with Wine's own services, stays WINE_ENV_KEEP_SECONDS (600) after its
    # last program, so that the next call starts at once (a cold start costs seconds). One kept by a
    # run without a display is not the one for a dialog: a run on our own display starts its own.
    [ -n "${WINE_ENV_XVFB:-}" ] && { wineserver -k >/dev/null 2>&1 || true; }
    wineserver -p"${WINE_ENV_KEEP_SECONDS:-600}" >/dev/null 2>&1 || true
  fi
  # A kept prefix is set up once: its stamp is written when wineboot and the settings below are done.
  if [ "$WINE_ENV_OWN_PREFIX" = 1 ] || [ ! -f "$WINEPREFIX/.suite-ready" ]; then
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    # No window manager runs on the virtual display: let Wine place its windows itself instead of
    # waiting for one to manage each top-level window (about 2 s a window otherwise).
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    [ "$WINE_ENV_OWN_PREFIX" = 1 ] || : >"$WINEPREFIX/.suite-ready"
  fi
  # Runs side by side (the tests) in a throwaway prefix: see wine_env_hold.
  [ "$WINE_ENV_OWN_PREFIX" = 1 ] && wine_env_hold
  return 0
}

# Wine starts its desktop (explorer.exe) for the first program that needs a window and ends it a
# second after the last program has gone; the programs it starts keep the Unix error output of the
# one that started them. One started by a test would keep that test's output open (and its test
# runner waiting) for as long as any other program runs. So a program of ours, with no output,
# lives as long as the session, and the desktop is started by a program with no output either.
wine_env_hold() {
  local pids i
  pids="$(mktemp /tmp/suite-hold.XXXXXX)"
  # cmd's "more" reads its input to the end: a pipe from a sleep, ended by wine_env_stop. Out of
  # the job table, so that a script's `wait` does not wait for it.
  { echo "$BASHPID" >"$pids"; exec sleep infinity; } </dev/null 2>/dev/null |
    "$WINE64" cmd /c more >/dev/null 2>&1 &
  disown $! 2>/dev/null || true
  for i in $(seq 1 50); do
    WINE_ENV_HOLDER="$(cat "$pids" 2>/dev/null)"
    [ -n "$WINE_ENV_HOLDER" ] && break
    sleep 0.1
  done
  rm -f "$pids"
  "$WINE64" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
}

# A virtual display of our own: Xvfb picks a free display number itself (-displayfd), so runs side by
# side (or in a chroot that shares the host's X sockets) never take each other's display, and nothing
# starts before the server answers.
wine_env_start_xvfb() {
  local fifo n i
  fifo="$(mktemp -u /tmp/suite-xvfb.XXXXXX)"
  mkfifo "$fifo"
  # Out of the terminal's process group: a Ctrl-C is for the program on the display, not for it
  # (a background job of a shell with job control is in a group of its own already).
  if [[ $- == *m* ]]; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  else
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  fi
  WINE_ENV_XVFB=$!
  n=""
  read -r -t 30 n <"$fifo" || true
  rm -f "$fifo"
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

wine_env_stop() {
  if [ -n "${WINE_ENV_HOLDER:-}" ]; then
    kill "$WINE_ENV_HOLDER" >/dev/null 2>&1 || true
    WINE_ENV_HOLDER=""
  fi
  # A kept prefix's server is left to end by itself, unless a virtual display of ours goes now.
  if [ "${WINE_ENV_OWN_PREFIX:-0}" = 1 ] || [ -n "${WINE_ENV_XVFB:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  [ -n "${WINE_ENV_XVFB:-}" ] && kill "$WINE_ENV_XVFB" >/dev/null 2>&1 || true
  if [ "${WINE_ENV_OWN_PREFIX:-0}" = 1 ] && [ -n "${WINEPREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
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
wine_env_fhost() {
  local exe=$1 out="" prev="" a
  shift
  for a in "$@"; do
    [ "$prev" = --out ] && out=$(wine_env_unix_path "$a")
    prev=$a
  done
  local before="" after="" interrupted=0 status=0 again=0 pid resender="" saved
  [ -n "$out" ] && before=$(stat -L -c %d:%i "$out" 2>/dev/null || true)
  saved=$(trap -p INT)
  trap 'interrupted=1' INT
  "$WINE64" "$exe" "$@" <&0 &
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
  fi
  eval "${saved:-trap - INT}"
  if [ "$interrupted" = 1 ] && { [ "$status" = 0 ] || [ "$status" -gt 128 ]; }; then
    # The new output is a new file in the old one's place: then the run was complete.
    [ -n "$out" ] && after=$(stat -L -c %d:%i "$out" 2>/dev/null || true)
    if [ -n "$after" ] && [ "$after" != "$before" ]; then return 0; fi
    echo "fhost: cancelled" >&2
    return 1
  fi
  return "$status"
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
