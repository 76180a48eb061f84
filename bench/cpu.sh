#!/usr/bin/env bash
# CPU benchmark: guest instructions per second from a plain run, then host
# instructions per guest instruction counted by callgrind inside the run
# loop (perf counters are not available everywhere), for the interpreter and
# the recompiler side by side (the recompiler where the build has it).
# Usage: bench/cpu.sh [BUILD_DIR], after a RelWithDebInfo or Release build;
# CPU_CYCLES=N sets the emulated cycles of the plain run (default 200000000).
set -euo pipefail
build=${1:-build}
bench="$build/bench/bench-cpu"
[ -x "$bench" ] || { echo "cpu.sh: $bench not built" >&2; exit 1; }

for cpu in interpreter recompiler; do
    echo "--cpu $cpu"
    "$bench" --cpu $cpu ${CPU_CYCLES:-200000000}
done

# The steady state: 4,000,000 cycles measured after 1,000,000 of warm-up, in
# which the recompiler translates the code (its cost is in the plain run's
# line above, in microseconds a block). Two figures: the whole machine, and
# the CPU alone (without the scanline clock's events and the timers with the
# sound unit they step, which cost the same under both CPUs).
cycles=4000000
warmup=1000000
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
for cpu in interpreter recompiler; do
    for cart in cpu_bench_arm cpu_bench_thumb cpu_bench_block; do
        out=$(valgrind --tool=callgrind --callgrind-out-file="$profile" --collect-atstart=no \
            --toggle-collect='*benchRunCycles*' "$bench" --cpu $cpu --warmup $warmup "$cart" "$cycles" 2>&1)
        collected=$(printf '%s\n' "$out" | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | head -1)
        guest=$(printf '%s\n' "$out" | sed -n "s/^$cart *\([0-9]*\) guest.*/\1/p")
        machine=$(callgrind_annotate --tree=calling --inclusive=yes "$profile" 2>/dev/null |
            awk '/>   .*(scanline\.cpp:scanlineEvent|timers\.cpp:timerUpdate)\(\)/ { gsub(",", "", $1); s += $1 } END { print s + 0 }')
        awk -v c="$collected" -v m="$machine" -v g="$guest" -v s="$cart" -v cpu="$cpu" \
            'BEGIN { printf "%-12s %-16s %7.2f host instructions per guest instruction, %5.2f in the CPU (callgrind)\n", cpu, s, c / g, (c - m) / g }'
    done
done
