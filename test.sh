#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit and 64-bit targets, and runs every test under Wine.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
. "$top/scripts/wine-env.sh"
# The clean-up is set before anything starts: a Ctrl-C (or SIGTERM, SIGHUP) at any moment ends what
# runs at once (the set-up, a build, the tests, each test ending what it started) and leaves nothing,
# the virtual display and the tests' Wine prefix included.
trap 'trap "" INT TERM HUP; wine_env_cancel; echo "test.sh: cancelled" >&2; exit 1' INT TERM HUP
trap wine_env_stop EXIT
# A step run in the background of this shell, which waits for it: the trap above runs at once.
step() {
  "$@" &
  wait $!
}
step "$top/scripts/setup.sh"
step "$top/scripts/build.sh" win32
step "$top/scripts/build.sh" win64 -DSUITE_I686_DIR="$top/build/win32"
wine_env_start
cd "$top/build/win64"
step ctest --output-on-failure -j "${CTEST_JOBS:-$(nproc)}" "$@"
