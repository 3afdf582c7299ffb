#!/usr/bin/env bash
# Builds the arcball's portable geometry, the image view's arithmetic and their tests for the host
# with AddressSanitizer and UBSan and runs the tests: run.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../../build/controls-native}"
if ! command -v g++ >/dev/null; then
  echo "controls native sanitizer run: no host g++" >&2
  exit 1
fi
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# The host compiler, whatever the cross build's environment says.
env -u CC -u CXX -u CFLAGS -u CXXFLAGS cmake -G Ninja -S "$here" -B "$out" -DCMAKE_CXX_COMPILER=g++ \
  "${launcher[@]}" >/dev/null
cmake --build "$out" --target controls_arcmath_native_tests -- -j "${CONTROLS_NATIVE_JOBS:-2}"
ctest --test-dir "$out" --output-on-failure -j 1
