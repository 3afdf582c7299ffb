#!/bin/sh
# Times the tone step (levels and gamma) of BrantRGB on a 24-megapixel RGB image (6000 x 4000),
# whole-image and in 64-row bands, through the host program's timing mode, and as users run it:
# whole `fhost run` processes, file in and file out (FHOST_TIMING's phases). The hint choices are
# set in the build's registry key so that only the tone step runs (Contrast "Normal", Brightness
# "Balanced Tone", everything else "Off"); the key is removed afterwards.
#
#   enhance/bench_tone.sh [BIN_DIR] [REPEAT]      (BIN_DIR holds fhost.exe and BrantRGB.8bf)
set -e
BIN=${1:-build/win64/bin}
REPEAT=${2:-5}
WINE=${WINE:-$(command -v wine64 || { test -x /usr/lib/wine/wine64 && echo /usr/lib/wine/wine64; } || echo wine)}
KEY='HKLM\SOFTWARE\Morvane\Brantel\BrantelRGB'

set_hint() { "$WINE" reg add "$KEY" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null; }
set_hint Contrast 3
set_hint Brightness 4
set_hint Saturation 1
set_hint Sharpness 1
set_hint Noise 1
trap '"$WINE" reg delete "$KEY" /f >/dev/null 2>&1 || true' EXIT

echo "whole image:"
"$WINE" "$BIN/fhost.exe" bench "$BIN/BrantRGB.8bf" --size 6000x4000 --repeat "$REPEAT" --no-advance-state
echo "64-row bands:"
"$WINE" "$BIN/fhost.exe" bench "$BIN/BrantRGB.8bf" --size 6000x4000 --repeat "$REPEAT"
echo "whole runs (fhost run, file in and file out):"
OUT=$(mktemp -d)
WOUT="Z:$(printf '%s' "$OUT" | tr / '\\')"  # the folder as a Windows program names it
trap 'rm -rf "$OUT"; "$WINE" reg delete "$KEY" /f >/dev/null 2>&1 || true' EXIT
"$WINE" "$BIN/fhost.exe" run "$BIN/TestInvert.8bf" --size 6000x4000 --fresh --out "$WOUT\\in.ppm" >/dev/null
for i in $(seq "$REPEAT"); do
  rm -f "$OUT/out.ppm"
  start=$(date +%s%N)
  FHOST_TIMING=1 "$WINE" "$BIN/fhost.exe" run "$BIN/BrantRGB.8bf" --in "$WOUT\\in.ppm" --out "$WOUT\\out.ppm" 2>&1 |
    tr -d '\r' | sed -n 's/.*timing: \(filter run.*\)/  \1/p'
  echo "  whole process: $(( ($(date +%s%N) - start) / 1000000 )) ms"
done
