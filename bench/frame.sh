#!/usr/bin/env bash
# The frame benchmark in one command: builds Korvalink in Release (the build
# run.sh uses) and runs bench-frame over the demo's scenes and the benchmark
# cartridges. Instruction counts need valgrind (callgrind); without it those
# columns read n/a. Arguments go to bench-frame, e.g. bench/frame.sh --runs 3.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALINK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target bench-frame korvalink_test_roms >/dev/null
exec build/release/bench/bench-frame "$@"
