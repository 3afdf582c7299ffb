#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit and 64-bit targets, and runs every test under Wine.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" win32
"$top/scripts/build.sh" win64 -DSUITE_I686_DIR="$top/build/win32"
. "$top/scripts/wine-env.sh"
wine_env_start
trap wine_env_stop EXIT
cd "$top/build/win64"
ctest --output-on-failure -j "${CTEST_JOBS:-$(nproc)}" "$@"
