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
    local n=99
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_ENV_XVFB=$!
    export DISPLAY=":$n"
  fi
  "$WINE64" wineboot -i >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 || true
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${WINE_ENV_XVFB:-}" ] && kill "$WINE_ENV_XVFB" >/dev/null 2>&1 || true
  if [ "${WINE_ENV_OWN_PREFIX:-0}" = 1 ] && [ -n "${WINEPREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
}
