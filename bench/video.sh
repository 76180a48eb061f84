#!/usr/bin/env bash
# Render benchmark: nanoseconds per line from a plain run, then host
# instructions per pixel of every scene counted by callgrind (perf counters
# are not available everywhere). Usage: bench/video.sh [BUILD_DIR], after a RelWithDebInfo or Release build
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench-video"
[ -x "$bench" ] || { echo "video.sh: $bench not built" >&2; exit 1; }

"$bench" all 200000

lines=2000
for scene in mode0-4bg mode0-4bg-128obj mode1-affine mode3-bitmap mode0-windowed-blended; do
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
        --toggle-collect='*benchRenderLines*' "$bench" "$scene" "$lines" 2>&1 >/dev/null)
    collected=$(printf '%s\n' "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | head -1)
    # The collected count includes the 160 warm-up lines.
    awk -v c="$collected" -v n=$((lines + 160)) -v s="$scene" \
        'BEGIN { printf "%-24s %9.2f instructions/pixel (callgrind)\n", s, c / (n * 240) }'
done
