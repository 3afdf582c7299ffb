#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs a filter.
#   ./run.sh                       lists the filters of the built modules and runs the default
#                                  filter on the built-in sample, writing build/out/sample-out.png
#   ./run.sh ARGS...               passes ARGS to the host program: fhost list|run|bench MODULE ...
#                                  (MODULE names a file in build/win64/bin or a path)
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
. "$top/scripts/wine-env.sh"
# The clean-up is set before anything starts. A Ctrl-C (or SIGTERM, SIGHUP) at any moment before
# fhost runs ends what runs at once (the set-up, the build, Wine's start-up) and leaves nothing; while
# fhost runs, see wine_env_fhost.
trap 'trap "" INT TERM HUP; wine_env_cancel; echo "run.sh: cancelled" >&2; exit 1' INT TERM HUP
trap wine_env_stop EXIT
# A step run in the background of this shell, which waits for it: the trap above runs at once.
step() {
  "$@" &
  wait $!
}
# A second call with nothing changed goes straight to the filter: set-up and the build run only
# when something changed, the Wine prefix is kept in build/wineprefix, made ready once, with its
# server kept running between calls (for WINE_ENV_KEEP_SECONDS, 600, after the last program).
step "$top/scripts/setup.sh"
# The build is skipped when nothing in the sources is newer than the last one run.sh made with the
# same settings (ninja alone spends a second or two on a tree that is up to date: it checks globbed
# folders and copies data folders again at every call). While it builds, a line says how far it is.
built="$top/build/win64/.run-built"
build_settings="werror=${SUITE_WERROR:-ON}"
last_settings=""
if [ -f "$built" ]; then read -r last_settings <"$built" || true; fi
build() {
  "$top/scripts/build.sh" win64 2>&1 | "$top/scripts/progress.sh" "run.sh: building build/win64"
}
if [ ! -f "$top/build/win64/build.ninja" ] || [ "$last_settings" != "$build_settings" ] ||
   [ -n "$(find "$top" \( -path "$top/build" -o -path "$top/.git" \) -prune -o -newer "$built" -print -quit)" ]; then
  rm -f "$built"
  [ -f "$top/build/win64/build.ninja" ] ||
    echo "run.sh: building the suite into build/win64 (the first build takes a while)" >&2
  if ! step build; then
    echo "run.sh: the build failed (its messages are above)" >&2
    exit 1
  fi
  echo "$build_settings" >"$built"
fi
# The programs run on the caller's display, if any: without one (DISPLAY unset, or naming a display
# that cannot be reached) fhost refuses --dialog and --about itself, and runs everything else.
export WINEPREFIX_OVERRIDE="${WINEPREFIX_OVERRIDE:-$top/build/wineprefix}"
WINE_ENV_HEADLESS=1
wine_env_start
bin="$top/build/win64/bin"
fhost() { wine_env_fhost "$bin/fhost.exe" "$@"; }
# The suite configuration QORVA62 reads at load (registry value and ini files; adds only what is
# missing), installed again only when it is missing from the prefix or the programs and data it
# comes from changed.
if [ -f "$bin/qconfig.exe" ]; then
  config_stamp="$WINEPREFIX/.suite-config"
  if [ ! -d "$WINEPREFIX/drive_c/Suite/Config" ] || [ ! -f "$config_stamp" ] ||
     [ "$bin/qconfig.exe" -nt "$config_stamp" ] || [ "$bin/fhost.exe" -nt "$config_stamp" ] ||
     [ -n "$(find "$bin/quendal-data" -newer "$config_stamp" -print -quit 2>/dev/null)" ]; then
    if step "$WINE64" "$bin/qconfig.exe" install 'C:\Suite\Config' --host "Z:$(echo "$bin" | tr / '\\')" >/dev/null; then
      touch "$config_stamp"
    else
      echo "run.sh: could not install the suite configuration" >&2
    fi
  fi
fi
if [ $# -gt 0 ]; then
  args=("$@")
  # A bare module name refers to the built one.
  if [ ${#args[@]} -ge 2 ] && [ -f "$bin/${args[1]}" ]; then args[1]="$bin/${args[1]}"; fi
  fhost "${args[@]}"
  exit $?
fi
module="$bin/TestInvert.8bf"
for m in BrantRGB.8bf; do [ -f "$bin/$m" ] && module="$bin/$m"; done
mkdir -p "$top/build/out"
echo "Filters of $(basename "$module"):"
fhost list "$module"
fhost run "$module" --out "$top/build/out/sample-out.png"
echo "Wrote build/out/sample-out.png"
