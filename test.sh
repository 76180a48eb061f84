#!/usr/bin/env bash
# Builds Korvalink and runs the whole test suite twice: a normal build and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer. The sanitizer
# build also takes the plain C++ paths where the normal one uses SSE2, so
# that both are tested. A third build with ThreadSanitizer runs the shell's
# tests, which drive the emulation thread through its pause handshake.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVALINK_SANITIZE=ON -DKORVALINK_PORTABLE=ON
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALINK_THREAD_SANITIZE=ON
cmake --build build/tsan -j "$jobs" --target korvalink_shell_tests
TSAN_OPTIONS="halt_on_error=1" build/tsan/tests/shell/korvalink_shell_tests
