#!/usr/bin/env bash
# Configures and builds one target: build.sh win64|win32 [extra cmake arguments]
# CMake runs only for a new tree or when an argument would change its cache; afterwards ninja
# configures again by itself when a CMakeLists.txt or a cmake file changed. Warnings are errors
# (SUITE_WERROR=OFF in the environment turns that off), the same for ./test.sh, ./run.sh and CI, so
# that none of them rebuilds the tree another left.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?win64 or win32}"
shift
case "$target" in
  win64) toolchain="$top/cmake/toolchain-x86_64.cmake" ;;
  win32) toolchain="$top/cmake/toolchain-i686.cmake" ;;
  *) echo "build.sh: unknown target $target" >&2; exit 2 ;;
esac
tree="$top/build/$target"
args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSUITE_WERROR="${SUITE_WERROR:-ON}" "$@")

# True when the tree was configured and its cache already holds every -DNAME=VALUE given.
configured() {
  local cache="$tree/CMakeCache.txt" a name value line
  [ -f "$tree/build.ninja" ] && [ -f "$cache" ] || return 1
  for a in "${args[@]}"; do
    case "$a" in
      -D*=*) ;;
      *) return 1 ;;
    esac
    name="${a#-D}"
    value="${name#*=}"
    name="${name%%=*}"
    name="${name%%:*}"
    line="$(grep -m1 "^$name:[A-Z]*=" "$cache")" || return 1
    [ "${line#*=}" = "$value" ] || return 1
  done
}

if ! configured; then
  cmake -G Ninja -S "$top" -B "$tree" "${args[@]}" >/dev/null
fi
cmake --build "$tree"
