#!/bin/sh
# Times the tone step (levels and gamma) of BrantRGB on a 24-megapixel RGB image (6000 x 4000),
# whole-image and in 64-row bands, through the host program's timing mode. The hint choices are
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
