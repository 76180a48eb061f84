/*
 * Runs the emulated processor in bounded amounts and reads or writes its memory directly. The runs
 * by slices, by cycles and until done add up the cycles of single slices and end early once a stop
 * request has cut one off. To test a piece of code, start the machine, poke the code into memory,
 * set the start address and step. The threaded run instead checks that the endless loop obeys a
 * stop request.
 */
#include "support/cpu_harness.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "cpu/recompiler/recomp_pages.h"
#include "support/machine.h"

bool cpuHarnessLoadCart(const std::string& name) {
    const std::vector<uint8_t> image = testReadFile(testRomPath(name));
    if (image.empty()) return false;
    testLoadImage(image);
    return true;
}

namespace {

// Runs one slice; returns the cycles it consumed (0 if a stop request ended the run).
uint64_t oneSlice(bool& ran) {
    ran = cpuRunSlices(CpuState, 1) == 1;
    // Counts of zero or below add nothing; a negative one cast to uint64_t would become a huge
    // total.
    return ran && CpuState.sliceCycles > 0 ? uint64_t(CpuState.sliceCycles) : 0;
}

}  // namespace

uint64_t cpuHarnessRunSlices(uint32_t n) {
    uint64_t consumed = 0;
    bool ran = true;
    for (uint32_t i = 0; i < n && ran; ++i) consumed += oneSlice(ran);
    return consumed;
}

// Every slice takes at least a cycle unless the machine is in a state that
// never advances time; the slice count bounds such runs.
uint64_t cpuHarnessRunCycles(uint64_t cycles) {
    uint64_t consumed = 0;
    bool ran = true;
    // If no slice consumes anything, a request for 10 cycles ends after 11 slices.
    for (uint64_t slices = 0; consumed < cycles && ran && slices <= cycles; ++slices) consumed += oneSlice(ran);
    return consumed;
}

// One frame is 228 * 1232 = 280,896 cycles. The cast comes before the product, which would pass 32
// bits from 15,291 frames on.
uint64_t cpuHarnessRunFrames(uint32_t frames) { return cpuHarnessRunCycles(uint64_t(frames) * CyclesPerFrame); }

bool cpuHarnessRunUntilDone(uint64_t maxCycles) {
    uint64_t consumed = 0;
    bool ran = true;
    // The result word is looked at before the limits, so a cartridge that finishes in its last
    // permitted slice still counts as done.
    for (uint64_t slices = 0; cpuHarnessResult(0) != CartDone; ++slices) {
        if (consumed >= maxCycles || !ran || slices > maxCycles) return false;
        consumed += oneSlice(ran);
    }
    return true;
}

void cpuHarnessStep(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // Repeated before each slice, since the instruction just run may have started a timer.
        for (auto& t : CpuState.timerRunning) t = 0;
        CpuState.lineCycles = 1;
        cpuRunSlices(CpuState, 1);
    }
}

uint32_t cpuHarnessResult(uint32_t index) { return cpuHarnessPeek32(CartResults + 4 * index); }

// The pokes bypass the bus, so they drop the translated code there themselves.
void cpuHarnessPoke32(uint32_t address, const std::vector<uint32_t>& words) {
    recompWriteRange(address & ~3u, uint32_t(words.size() * 4));
    for (uint32_t w : words) {
        // The host address is looked up anew for each word, so the words need not lie in one host
        // block. Addresses are rounded down: 0x03000006 writes at 0x03000004.
        memStoreHost32(memHostAddress(address & ~3u), w);
        address += 4;
    }
}

void cpuHarnessPoke16(uint32_t address, const std::vector<uint16_t>& halves) {
    recompWriteRange(address & ~1u, uint32_t(halves.size() * 2));
    for (uint16_t h : halves) {
        memStoreHost16(memHostAddress(address & ~1u), h);
        address += 2;
    }
}

uint32_t cpuHarnessPeek32(uint32_t address) { return memLoadHost32(memHostAddress(address & ~3u)); }

void cpuHarnessStartAt(uint32_t address, bool thumb) {
    CpuState.armState = thumb ? 0 : 1;
    // The program counter is kept one instruction ahead: for 0x08000000 it becomes 0x08000004 in
    // ARM state and 0x08000002 in THUMB state.
    CpuState.reg[15] = thumb ? (address & ~1u) + 2 : (address & ~3u) + 4;
}

void cpuHarnessRunThenStop(std::chrono::milliseconds runFor) {
    std::atomic<bool> returned{false};
    // Cleared before the thread exists; clearing it inside the thread could wipe out the request
    // made below.
    CpuState.stopRequest = 0;
    std::thread emulation([&returned] {
        cpuRun(CpuState);
        returned = true;
    });
    std::this_thread::sleep_for(runFor);
    CpuState.stopRequest = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!returned && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Joining would wait for ever here, and leaving the function with a joinable thread would end
    // the program without this message.
    if (!returned) {
        std::fprintf(stderr, "cpuRun did not return after stopRequest\n");
        std::abort();
    }
    emulation.join();
    CpuState.stopRequest = 0;
}
