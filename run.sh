#!/usr/bin/env bash
# Builds Korvalink in Release and runs it: ./run.sh [cartridge.gba] [options]
# With a display (DISPLAY or WAYLAND_DISPLAY) the desktop program opens its
# window; without one the headless runner runs the cartridge instead.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALINK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/release/korvalink ]; then
    # No cartridge given: the bundled demo, its SRAM counters kept in build/release/roms/demo.crm.
    [ $# -eq 0 ] && set -- build/release/roms/demo.gba
    exec build/release/korvalink "$@"
fi
if [ $# -eq 0 ]; then
    # No display and no cartridge: the bundled demo for five seconds of
    # emulated time in the headless runner; prints the speed and writes the
    # last frame as a picture.
    echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the demo runs headless;"
    echo "run.sh: its last frame goes to build/release/demo.png"
    set -- build/release/roms/demo.gba --frames 300 --battery --bench --screenshot build/release/demo.png
fi
exec build/release/korvalink-run "$@"
