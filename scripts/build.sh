#!/usr/bin/env bash
# Configures and builds one target: build.sh win64|win32 [extra cmake arguments]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?win64 or win32}"
shift
case "$target" in
  win64) toolchain="$top/cmake/toolchain-x86_64.cmake" ;;
  win32) toolchain="$top/cmake/toolchain-i686.cmake" ;;
  *) echo "build.sh: unknown target $target" >&2; exit 2 ;;
esac
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -G Ninja -S "$top" -B "$top/build/$target" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSUITE_WERROR="$werror" "$@" >/dev/null
cmake --build "$top/build/$target"
