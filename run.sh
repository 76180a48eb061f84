#!/usr/bin/env bash
# Builds Korvalink in Release and runs it: ./run.sh [cartridge.gba] [options]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALINK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)"
if [ $# -eq 0 ]; then
    # No cartridge given: the bundled demo for five seconds of emulated time,
    # its SRAM counters kept in build/release/roms/demo.crm; prints the speed
    # and writes the last frame as a picture.
    echo "run.sh: running the demo; its last frame goes to build/release/demo.png"
    set -- build/release/roms/demo.gba --frames 300 --battery --bench --screenshot build/release/demo.png
fi
exec build/release/korvalink-run "$@"
