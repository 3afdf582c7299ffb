# Sourced by the scripts that run Windows programs: a throwaway Wine prefix, one wineserver kept alive,
# a virtual display. Call wine_env_start, and wine_env_stop when done (the scripts trap it).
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
  if [ -z "${DISPLAY:-}" ]; then
    wine_env_start_xvfb || return 1
  fi
  "$WINE64" wineboot -i >/dev/null 2>&1 || true
  # No window manager runs on the virtual display: let Wine place its windows itself instead of
  # waiting for one to manage each top-level window (about 2 s a window otherwise).
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 || true
}

# A virtual display of our own: Xvfb picks a free display number itself (-displayfd), so runs side by
# side (or in a chroot that shares the host's X sockets) never take each other's display, and nothing
# starts before the server answers.
wine_env_start_xvfb() {
  local fifo n i
  fifo="$(mktemp -u /tmp/suite-xvfb.XXXXXX)"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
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
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${WINE_ENV_XVFB:-}" ] && kill "$WINE_ENV_XVFB" >/dev/null 2>&1 || true
  if [ "${WINE_ENV_OWN_PREFIX:-0}" = 1 ] && [ -n "${WINEPREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
}
