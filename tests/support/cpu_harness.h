// Running the machine from tests: a number of slices, cycles or frames, or
// until a cartridge reports that it has finished; placing code in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    CartResults = 0x03000000,  // RESULTS of the test cartridges
    CartDone = 0x600DC0DE,     // first result word of a finished cartridge
    CyclesPerFrame = 228 * 1232,
};

// Loads tests/roms/NAME as a cartridge (reset included); false if the image is missing.
bool cpuHarnessLoadCart(const std::string& name);
// Runs n slices (fewer if stopRequest is set); returns the cycles they consumed.
uint64_t cpuHarnessRunSlices(uint32_t n);
// Runs whole slices until at least `cycles` have been consumed; returns the cycles consumed.
uint64_t cpuHarnessRunCycles(uint64_t cycles);
uint64_t cpuHarnessRunFrames(uint32_t frames);
// Runs until the first result word is CartDone or maxCycles have passed; true if done.
bool cpuHarnessRunUntilDone(uint64_t maxCycles = 64ull * CyclesPerFrame);
// Runs n slices of one cycle each, timers ignored: one instruction per slice
// (a jump that dispatches at once, such as BX into THUMB, runs two).
void cpuHarnessStep(uint32_t n = 1);
// Runs cpuRun on a second thread as the emulation thread does, lets it run
// for a while, then asks it to stop. If it does not return within seconds the
// loop is still running and the test program cannot go on: it ends at once.
void cpuHarnessRunThenStop(std::chrono::milliseconds runFor);
// Word `index` of the result area.
uint32_t cpuHarnessResult(uint32_t index);

// Writes words or halfwords at an emulated address (through the region table, no bus rules).
void cpuHarnessPoke32(uint32_t address, const std::vector<uint32_t>& words);
void cpuHarnessPoke16(uint32_t address, const std::vector<uint16_t>& halves);
uint32_t cpuHarnessPeek32(uint32_t address);
// Makes the next instruction the one at `address`, in ARM or THUMB state.
void cpuHarnessStartAt(uint32_t address, bool thumb);
