#!/usr/bin/env bash
# The sound unit's cost: host instructions per emulated frame spent in the
# sound subsystem (src/sound: registers, FIFOs, channels, mix, stream) and in
# the speexdsp resampler, counted by callgrind over a run of korvalink-run
# writing the sound to a WAV file, for the demo and for a cartridge that keeps
# all six sources busy (snd_six), with the whole unit and with the classic
# mixer; the run's total per frame beside it. The DMA that feeds the FIFOs
# counts as the run's, not the unit's.
# Usage: bench/sound.sh [BUILD_DIR] (a RelWithDebInfo build, whose debug
# information names the source files, with korvalink-run and the test
# cartridges; default build/test); SOUND_FRAMES=N (default 600).
set -euo pipefail
build=${1:-build/test}
runner="$build/korvalink-run"
[ -x "$runner" ] || { echo "sound.sh: $runner not built" >&2; exit 1; }
frames=${SOUND_FRAMES:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-10s %-8s %16s %16s\n' cartridge mixer "sound ins/frame" "run ins/frame"
for cart in demo snd_six; do
    for mixer in unit classic; do
        valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$runner" "$build/roms/$cart.gba" \
            --frames "$frames" --sound "$mixer" --wav "$work/out.wav" >/dev/null 2>&1
        callgrind_annotate --auto=no --threshold=100 "$work/cg" 2>/dev/null | awk -v frames="$frames" -v cart="$cart" -v mixer="$mixer" '
            /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
            /src\/sound\/|speex/ { v = $1; gsub(",", "", v); if (v ~ /^[0-9]+$/) sound += v }
            END { printf "%-10s %-8s %16.0f %16.0f\n", cart, mixer, sound / frames, total / frames }'
    done
done
