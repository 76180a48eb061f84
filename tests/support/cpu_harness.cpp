#include "support/cpu_harness.h"

#include <fstream>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/machine.h"

bool cpuHarnessLoadCart(const std::string& name) {
    const std::vector<uint8_t> image = testReadFile(testRomPath(name));
    if (image.empty()) return false;
    testLoadImage(image);
    return true;
}

uint64_t cpuHarnessRunSlices(uint32_t n) {
    uint64_t consumed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (cpuRunSlices(CpuState, 1) == 0) break;
        consumed += uint32_t(CpuState.sliceCycles);
    }
    return consumed;
}

uint64_t cpuHarnessRunCycles(uint64_t cycles) {
    uint64_t consumed = 0;
    while (consumed < cycles) {
        if (cpuRunSlices(CpuState, 1) == 0) break;
        consumed += uint32_t(CpuState.sliceCycles);
    }
    return consumed;
}

uint64_t cpuHarnessRunFrames(uint32_t frames) { return cpuHarnessRunCycles(uint64_t(frames) * CyclesPerFrame); }

bool cpuHarnessRunUntilDone(uint64_t maxCycles) {
    uint64_t consumed = 0;
    while (cpuHarnessResult(0) != CartDone) {
        if (consumed >= maxCycles || cpuRunSlices(CpuState, 1) == 0) return false;
        consumed += uint32_t(CpuState.sliceCycles);
    }
    return true;
}

void cpuHarnessStep(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        for (auto& t : CpuState.timerRunning) t = 0;
        CpuState.lineCycles = 1;
        cpuRunSlices(CpuState, 1);
    }
}

uint32_t cpuHarnessResult(uint32_t index) { return cpuHarnessPeek32(CartResults + 4 * index); }

void cpuHarnessPoke32(uint32_t address, const std::vector<uint32_t>& words) {
    for (uint32_t w : words) {
        memStoreHost32(memHostAddress(address & ~3u), w);
        address += 4;
    }
}

void cpuHarnessPoke16(uint32_t address, const std::vector<uint16_t>& halves) {
    for (uint16_t h : halves) {
        memStoreHost16(memHostAddress(address & ~1u), h);
        address += 2;
    }
}

uint32_t cpuHarnessPeek32(uint32_t address) { return memLoadHost32(memHostAddress(address & ~3u)); }

void cpuHarnessStartAt(uint32_t address, bool thumb) {
    CpuState.armState = thumb ? 0 : 1;
    CpuState.reg[15] = thumb ? (address & ~1u) + 2 : (address & ~3u) + 4;
}
