#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs a filter.
#   ./run.sh                       lists the filters of the built modules and runs the default
#                                  filter on the built-in sample, writing build/out/sample-out.png
#   ./run.sh ARGS...               passes ARGS to the host program: fhost list|run|bench MODULE ...
#                                  (MODULE names a file in build/win64/bin or a path)
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" win64 >/dev/null
. "$top/scripts/wine-env.sh"
export WINEPREFIX_OVERRIDE="${WINEPREFIX_OVERRIDE:-$top/build/wineprefix}"
mkdir -p "$WINEPREFIX_OVERRIDE"
wine_env_start
trap wine_env_stop EXIT
bin="$top/build/win64/bin"
fhost() { "$WINE64" "$bin/fhost.exe" "$@"; }
# The suite configuration QORVA62 reads at load (registry value and ini files; adds only what is missing).
if [ -f "$bin/qconfig.exe" ]; then
  "$WINE64" "$bin/qconfig.exe" install 'C:\Suite\Config' --host "Z:$(echo "$bin" | tr / '\\')" >/dev/null ||
    echo "run.sh: could not install the suite configuration" >&2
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
