// Work accounting of the BIOS services performed directly. They take no
// emulated time beyond the SWI instruction, but calls with huge counts, or
// many calls in a row (a broken or hostile program), would run for seconds
// inside one frame with the emulated clock standing still and no stop
// request seen. So every frame has an allowance of BiosFreeUnits units of
// work, shared by all the calls made in it: every call counts one unit, and
// the services with a count one more per unit of their work (affine
// entries; the bytes, halfwords or words a copy or decompression writes; the
// source bytes of BitUnPack; a KB of memory that RegisterRamReset clears).
// Past the allowance every unit costs BiosUnitCycles cycles, which pass
// after the call with the CPU stalled. Every BiosStopCheckUnits units such a
// call looks at stopRequest; it ends early when a stop is requested, or once
// it has been charged BiosMaxChargeCycles (about a second of emulated time,
// far beyond any sensible call). Calls within the allowance cost and do
// exactly what they always did.
#pragma once

#include <cstdint>

enum : uint32_t {
    BiosFreeUnits = 0x10000,
    BiosUnitCycles = 4,
    BiosStopCheckUnits = 4096,
    BiosMaxChargeCycles = 1u << 24,
};

// Units done in the current frame, and the cycles charged to the current call.
extern uint32_t biosWorkUnits;
extern uint32_t biosWorkCharged;
// Charged cycles still to pass; the execution loop lets them pass slice by
// slice (scanline events and timers as usual) before the next instruction.
extern uint32_t biosStallCycles;

// A new frame's allowance (the start of each vertical blank, and the reset).
inline void biosWorkNewFrame() { biosWorkUnits = 0; }
// Starts the charge of a new call.
inline void biosWorkBegin() { biosWorkCharged = 0; }
// The charge and the checks of a unit past the allowance; false when the call must end now.
bool biosWorkBeyondBound();
// Counts one unit of work; false when the call must end now.
inline bool biosWorkUnit() { return ++biosWorkUnits <= BiosFreeUnits || biosWorkBeyondBound(); }
// Counts units of work that cannot be cut short (a memory cleared whole).
void biosWorkUnitsDone(uint32_t units);
