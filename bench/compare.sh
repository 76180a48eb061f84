#!/usr/bin/env bash
# Two builds side by side in one run: every cartridge of the frame benchmark
# (or of a catalogue folder) is measured with the first build's bench-frame,
# then at once with the second's, so that both see the same machine load.
# With --catalogue, each build's median and slowest tenth follow.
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
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
first=1
while IFS= read -r label; do
    for side in before after; do
        bin=$before
        [ "$side" = after ] && bin=$after
        out=$("$bin" "$@" --label "$label")
        if [ $first = 1 ]; then
            printf '%s\n' "$out" | sed -n '1,/^cartridge/p' | sed "\$s/^/build  /"
            first=0
        fi
        row=$(printf '%s\n' "$out" | sed -n "/^cartridge/,\$p" | sed -n 2p)
        printf '%-7s%s\n' "$side" "$row"
        printf '%s\t%s\n' "$side" "$row" >> "$rows"
    done
done < <("$after" "${catalogue[@]}" --list)
if [ ${#catalogue[@]} -gt 0 ]; then
    echo
    for side in before after; do
        awk -F'\t' -v side="$side" '$1 == side && $2 !~ /failed to run/ {
                c = split($2, f, " "); n++; fps[n] = f[c - 5]; host[n] = f[c - 1] }
            END {
                if (n == 0) exit
                for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
                    if (fps[j] < fps[i]) { t = fps[i]; fps[i] = fps[j]; fps[j] = t; t = host[i]; host[i] = host[j]; host[j] = t }
                k = int((n + 9) / 10); sf = 0; sh = 0
                for (i = 1; i <= k; i++) { sf += fps[i]; sh += host[i]; if (host[i] == "n/a") na = 1 }
                m = int(n / 2) + 1
                printf "%-7s%d cartridges: median %.0f frames/s, %s host ins/fr; slowest tenth (%d, mean) %.0f frames/s, %s host ins/fr\n",
                    side, n, fps[m], host[m], k, sf / k, na ? "n/a" : sprintf("%.0f", sh / k)
            }' "$rows"
    done
fi
