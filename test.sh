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

# The window tests (label "window") drive real X servers and judge timing on a
# machine shared with the rest of the suite: they run after it, and one that
# fails runs once more before the suite counts it as failed.
runSuite() {
    ctest --test-dir "$1" --output-on-failure -j "$jobs" -LE window
    ctest --test-dir "$1" --output-on-failure -j "$jobs" -L window --repeat until-pass:2
}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
runSuite build/test

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVALINK_SANITIZE=ON -DKORVALINK_PORTABLE=ON
cmake --build build/sanitize -j "$jobs"
runSuite build/sanitize

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALINK_THREAD_SANITIZE=ON
cmake --build build/tsan -j "$jobs" --target korvalink_shell_tests
TSAN_OPTIONS="halt_on_error=1" build/tsan/tests/shell/korvalink_shell_tests
