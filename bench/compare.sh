#!/usr/bin/env bash
# Two builds side by side in one run: every cartridge of the frame benchmark
# (or of a catalogue folder) is measured with the first build's bench-frame,
# then at once with the second's, so that both see the same machine load.
# Usage: bench/compare.sh BEFORE_BUILD AFTER_BUILD [bench-frame options],
# e.g. bench/compare.sh build/before build/release --frames 1000 --runs 3
# or   bench/compare.sh build/before build/release --catalogue ~/roms
set -euo pipefail
before="$1/bench/bench-frame"
after="$2/bench/bench-frame"
shift 2
for b in "$before" "$after"; do
    [ -x "$b" ] || { echo "compare.sh: $b not built" >&2; exit 1; }
done
catalogue=()
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
    if [ "${args[i]}" = "--catalogue" ] && [ $((i + 1)) -lt ${#args[@]} ]; then
        catalogue=(--catalogue "${args[i + 1]}")
    fi
done
first=1
"$after" "${catalogue[@]}" --list | while IFS= read -r label; do
    for side in before after; do
        bin=$before
        [ "$side" = after ] && bin=$after
        out=$("$bin" "$@" --label "$label")
        if [ $first = 1 ]; then
            printf '%s\n' "$out" | sed -n '1,/^cartridge/p' | sed "\$s/^/build  /"
            first=0
        fi
        printf "%s\n" "$out" | sed -n "/^cartridge/,\$p" | sed -n 2p | sed "s/^/$(printf "%-7s" $side)/"
    done
done
