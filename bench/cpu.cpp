// CPU benchmark: runs the CPU-bound benchmark cartridges for a fixed number
// of emulated cycles and reports guest instructions per second. Usage:
// bench-cpu [--cpu interpreter|recompiler] [CYCLES] for all cartridges,
// bench-cpu [--cpu ...] [--warmup CYCLES] NAME CYCLES for one, measured
// after the warm-up (bench/cpu.sh counts host instructions per guest
// instruction with callgrind in the measured part: the steady state, with
// the translation of the code done in the warm-up).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#if KORVALINK_RECOMPILER
#include "cpu/recompiler/recomp.h"
#endif
#include "frontend/cart_reader.h"

namespace {

const char* const Carts[] = {"cpu_bench_arm", "cpu_bench_thumb", "cpu_bench_block"};

// The reset follows the load, so each cartridge starts from a reset machine and not from where the
// last one stopped.
bool load(const char* name) {
    if (!emulLoadCart(std::string(KORVALINK_ROM_DIR) + "/" + name + ".gba")) return false;
    resetMachine();
    return true;
}

// Whole slices until `cycles` have been consumed.
void runCycles(uint64_t cycles) {
    uint64_t consumed = 0;
    while (consumed < cycles) {
        cpuRunSlices(CpuState, 1);
        consumed += CpuState.sliceCycles > 0 ? uint32_t(CpuState.sliceCycles) : 1u;
    }
}

// The measured part.
__attribute__((noinline)) void benchRunCycles(uint64_t cycles) { runCycles(cycles); }

uint64_t guestInstructions() {
    // The product of two words the cartridge keeps in IWRAM. The cast comes before the
    // multiplication because a 32-bit product would wrap: 100000 * 50000 is already over
    // 4294967295.
    return uint64_t(memLoadHost32(Iwram + 4)) * memLoadHost32(Iwram + 8);
}

bool runOne(const char* name, uint64_t cycles, uint64_t warmup) {
    if (!load(name)) {
        std::fprintf(stderr, "bench-cpu: cannot load %s\n", name);
        return false;
    }
    runCycles(warmup);
    const uint64_t before = guestInstructions();
    const auto start = std::chrono::steady_clock::now();
    benchRunCycles(cycles);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t n = guestInstructions() - before;
    std::printf("%-16s %12llu guest instructions in %.3f s: %7.1f million/s\n", name,
                static_cast<unsigned long long>(n), t, double(n) / t / 1e6);
#if KORVALINK_RECOMPILER
    if (cpuEngine != CpuInterpreter)
    {
        const uint64_t translations = recompStats.blocksTranslated + recompStats.countedTranslated;
        std::printf("%-16s %12llu blocks run, %llu instructions stepped, %llu blocks and %llu counted forms translated in %.1f us each\n", "",
                    static_cast<unsigned long long>(recompStats.blocksRun),
                    static_cast<unsigned long long>(recompStats.instructionsStepped),
                    static_cast<unsigned long long>(recompStats.blocksTranslated),
                    static_cast<unsigned long long>(recompStats.countedTranslated),
                    translations ? recompStats.translateNanoseconds / 1e3 / double(translations) : 0.0);
    }
    recompStats = RecompStats{};
#endif
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!memStartup()) {
        std::fprintf(stderr, "bench-cpu: Memory error\n");
        return 1;
    }
    cpuInitCondTable();
    if (argc >= 3 && std::strcmp(argv[1], "--cpu") == 0) {
        cpuEngine = std::strcmp(argv[2], "interpreter") == 0 ? CpuInterpreter : CpuRecompiler;
        argc -= 2;
        argv += 2;
    }
    uint64_t warmup = 0;
    if (argc >= 3 && std::strcmp(argv[1], "--warmup") == 0) {
        warmup = std::strtoull(argv[2], nullptr, 10);
        argc -= 2;
        argv += 2;
    }
    if (argc == 3) return runOne(argv[1], std::strtoull(argv[2], nullptr, 10), warmup) ? 0 : 1;
    const uint64_t cycles = argc == 2 ? std::strtoull(argv[1], nullptr, 10) : 200000000ull;
    for (const char* name : Carts)
        if (!runOne(name, cycles, warmup)) return 1;
    return 0;
}
