#!/usr/bin/env bash
# Render benchmark: nanoseconds per line from a plain run, then host
# instructions per pixel and per frame (240 x 160 pixels) of every scene
# counted by callgrind (perf counters are not available everywhere), with the
# best vector paths of the host and with SSE2 alone; the text layer figure is
# what each of the four text backgrounds adds to the backdrop alone.
# Usage: bench/video.sh [BUILD_DIR], after a RelWithDebInfo or Release build
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench-video"
[ -x "$bench" ] || { echo "video.sh: $bench not built" >&2; exit 1; }

"$bench" all 200000

lines=2000
count() {  # scene, vector level: host instructions per pixel
    local out collected
    out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
        --toggle-collect='*benchRenderLines*' "$bench" "$1" "$lines" "$2" 2>&1 >/dev/null)
    collected=$(printf '%s\n' "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | head -1)
    # The collected count includes the 160 warm-up lines.
    awk -v c="$collected" -v n=$((lines + 160)) 'BEGIN { printf "%.2f", c / (n * 240) }'
}
printf '%-24s %24s %24s\n' "" "best (AVX2 if the host has it)" "SSE2"
declare -A best
for scene in mode0-backdrop mode0-4bg mode0-4bg-128obj mode1-affine mode3-bitmap mode0-windowed-blended; do
    b=$(count "$scene" best)
    s=$(count "$scene" sse2)
    best[$scene]=$b
    awk -v s="$scene" -v b="$b" -v o="$s" 'BEGIN {
        printf "%-24s %7.2f/pixel %6.2f M/frame %7.2f/pixel %6.2f M/frame (callgrind)\n", s, b, b * 38400 / 1e6, o, o * 38400 / 1e6 }'
done
awk -v a="${best[mode0-4bg]}" -v z="${best[mode0-backdrop]}" \
    'BEGIN { printf "%-24s %7.2f/pixel (each of the four text backgrounds, best paths)\n", "text layer", (a - z) / 4 }'
