#!/usr/bin/env bash
# The suite's native fuzz targets (tools/fuzz/CMakeLists.txt):
#   run.sh build OUT                               builds every target into OUT (clang, libFuzzer)
#   run.sh run OUT TARGET CORPUS [libFuzzer options] runs one target for SUITE_FUZZ_SECONDS
#                                                  seconds (default 5) on its corpus ("-": none)
# A run starts from the corpus in the source tree, which it only reads: new inputs go to
# OUT/runs/TARGET/corpus and a crashing input to OUT/runs/TARGET/artifacts. Exit status 0 when the
# target built, ran and found nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/../.." && pwd)"
what="${1:?build or run}"
out="${2:?build folder}"

case "$what" in
build)
  if ! command -v clang++ >/dev/null; then
    echo "native fuzz build: no clang++ (scripts/setup.sh installs it)" >&2
    exit 1
  fi
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
  # The host's clang, whatever the cross build's environment says.
  env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS cmake -G Ninja -S "$here" -B "$out" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
  cmake --build "$out" -- -j "${SUITE_FUZZ_JOBS:-2}"
  ;;
run)
  target="${3:?target}"
  corpus="${4:?corpus folder or -}"
  shift 4
  bin="$out/bin/$target"
  if [ ! -x "$bin" ]; then
    echo "native fuzz run: $bin was not built" >&2
    exit 1
  fi
  work="$out/runs/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=()
  if [ "$corpus" != "-" ]; then
    seeds=("$top/$corpus")
    if [ ! -d "${seeds[0]}" ]; then
      echo "native fuzz run: no corpus folder $corpus" >&2
      exit 1
    fi
  fi
  seconds="${SUITE_FUZZ_SECONDS:-5}"
  # One input may take at most 25 s (a hang counts as a finding), and memory stays bounded.
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "${seeds[@]}"
  ;;
*)
  echo "run.sh: build OUT | run OUT TARGET CORPUS [options]" >&2
  exit 2
  ;;
esac
