#!/usr/bin/env bash
# Builds Korvalink in Release and runs it: ./run.sh [cartridge.gba] [options]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALINK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)"
if [ $# -eq 0 ]; then
    set -- build/release/roms/smoke.gba --frames 180 --regs
fi
exec build/release/korvalink-run "$@"
