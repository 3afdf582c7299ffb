#!/usr/bin/env bash
# The suite's native sanitizer tree (CMakeLists.txt here: the graphics engine, Ornavel and the
# controls' arithmetic with their tests, built for the host with AddressSanitizer and UBSan):
#   run.sh build OUT        configures and builds every test program into OUT
#   run.sh test OUT LABEL   runs the tests of one label (gfx, ornavel, controls) built there
#   run.sh [OUT]            both, every label (OUT defaults to build/sanitizers-native)
# GFX_NATIVE_JOBS (default 2) compiles and test programs run at once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
jobs="${GFX_NATIVE_JOBS:-2}"

build() {
  local out="$1"
  if ! command -v g++ >/dev/null; then
    echo "native sanitizer build: no host g++" >&2
    exit 1
  fi
  local launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
  # The host compiler, whatever the cross build's environment says.
  env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS cmake -G Ninja -S "$here" -B "$out" \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "${launcher[@]}" >/dev/null
  cmake --build "$out" -- -j "$jobs"
}

# One test program may take at most 3000 s (a hang fails it by name; the longest, alone on an idle
# machine, takes under 100 s; on two cores shared with eight other busy processes one of the tile
# cache's shards took 17 minutes for its 81 s of processor time, with no wait in it).
run_tests() {
  local out="$1"
  shift
  if [ ! -f "$out/CTestTestfile.cmake" ]; then
    echo "native sanitizer run: $out is not built (run.sh build $out)" >&2
    exit 1
  fi
  ctest --test-dir "$out" --output-on-failure --no-tests=error --timeout 3000 -j "$jobs" "$@"
}

case "${1:-}" in
build)
  build "${2:?build folder}"
  ;;
test)
  run_tests "${2:?build folder}" -L "^${3:?label}\$"
  ;;
*)
  out="${1:-$here/../../build/sanitizers-native}"
  build "$out"
  run_tests "$out"
  ;;
esac
