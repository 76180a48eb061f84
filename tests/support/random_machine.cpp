/*
 * Draws a whole machine state from one generator: the cartridge image is loaded first, then
 * memory, registers and processor state are filled, and the harness is started last at the chosen
 * address. The sequence of draws is part of the result, so adding, removing or moving one changes
 * the machine that a seed stands for.
 */
#include "support/random_machine.h"

#include <vector>

#include "bus/memory.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

// Addresses that make loads, stores and jumps interesting: buffer starts and
// ends, mirrors, unmapped and backup regions, I/O registers.
uint32_t interestingAddress(std::mt19937& rng) {
    static const uint32_t bases[] = {
        0x00000000, 0x00003FF0, 0x01000000, 0x02000000, 0x0203FFF8, 0x02FFFFFC, 0x03000000, 0x03007FF0,
        0x03FFFFF8, 0x04000000, 0x040000B0, 0x04000200, 0x040003F8, 0x05000000, 0x06000000, 0x06017FF8,
        0x0601FFF8, 0x07000000, 0x08000000, 0x08000FF0, 0x09FFFFF8, 0x0C000000, 0x0D000000, 0x0E000000,
        0x0E00FFFC, 0x0F000000, 0x10000000, 0xFFFFFFF8,
    };
    // The offset runs from -8 to 15, to land on both sides of a boundary; at base 0 it may wrap to
    // 0xFFFFFFF8.
    return bases[rng() % (sizeof bases / sizeof bases[0])] + (rng() % 24) - 8;
}

uint32_t randomRegister(std::mt19937& rng) {
    // A quarter are any word, a quarter small values from 0 to 63, and half are addresses.
    switch (rng() % 4) {
    case 0: return rng();
    case 1: return rng() % 64;
    default: return interestingAddress(rng);
    }
}

void fillRandom(uint8_t* p, uint32_t size, std::mt19937& rng) {
    // Whole words are stored, so size must be a multiple of 4 or the last store runs past the end.
    for (uint32_t i = 0; i < size; i += 4) {
        const uint32_t w = rng();
        memStoreHost32(p + i, w);
    }
}

}  // namespace

void randomMachine(std::mt19937& rng) {
    // From 1 KiB (shift 0) to 32 KiB (shift 5).
    std::vector<uint8_t> image(1024u << (rng() % 6));
    for (auto& b : image) b = uint8_t(rng());
    testLoadImage(image);
    fillRandom(Iwram, IwramSize, rng);
    fillRandom(Ewram, 0x1000, rng);
    fillRandom(Ewram + EwramSize - 0x1000, 0x1000, rng);
    CpuStateRecord& s = CpuState;
    for (uint32_t& r : s.reg) r = randomRegister(rng);
    static const uint32_t modes[] = {ModeUser, ModeFiq, ModeIrq, ModeSupervisor, ModeAbort, ModeUndefined, ModeSystem, 0x00, 0x1E};
    const uint32_t mode = modes[rng() % 9];
    // The bank is switched while s.mode still holds the previous mode; the new one is stored
    // afterwards.
    cpuSwitchBank(mode);
    s.mode = mode;
    s.spsr = rng();
    s.flags = rng();
    s.irqEnabled = rng() & 1;
    s.regIE = rng() & 0x3FFF;
    s.regIF = rng() & 0x3FFF;
    s.regIME = rng() & 1;
    s.timerRunning[rng() % 4] = rng() & 1;
    // From -100 to 2899, for a timer drawn separately from the one above.
    s.timerCycles[rng() % 4] = int32_t(rng() % 3000) - 100;
    s.lineCycles = int32_t(rng() % 1500) + 1;
    const bool thumb = rng() & 1;
    uint32_t start;
    switch (rng() % 4) {
    case 0: start = 0x08000000 + (rng() % image.size()); break;
    case 1: start = 0x03000000 + (rng() % IwramSize); break;
    default: start = interestingAddress(rng); break;
    }
    cpuHarnessStartAt(start, thumb);
}

