// Work accounting of the BIOS services performed directly. They take no
// emulated time beyond the SWI instruction, but a call with a huge count (a
// broken or hostile program) would run for seconds inside one instruction
// with the emulated clock standing still and no stop request seen. So past
// BiosFreeUnits units of work in one call (affine entries; the bytes,
// halfwords or words a decompression writes) every further unit costs
// BiosUnitCycles cycles, which pass after the call with the CPU stalled.
// Every BiosStopCheckUnits units such a call looks at stopRequest; it ends
// early when a stop is requested, or once it has been charged
// BiosMaxChargeCycles (about a second of emulated time, far beyond any
// sensible call). Calls within the bound cost and do exactly what they
// always did.
#pragma once

#include <cstdint>

enum : uint32_t {
    BiosFreeUnits = 0x10000,
    BiosUnitCycles = 4,
    BiosStopCheckUnits = 4096,
    BiosMaxChargeCycles = 1u << 24,
};

// Units done by the current call, and the cycles charged for them.
extern uint32_t biosWorkUnits;
extern uint32_t biosWorkCharged;
// Charged cycles still to pass; the execution loop lets them pass slice by
// slice (scanline events and timers as usual) before the next instruction.
extern uint32_t biosStallCycles;

// Starts the count of a new call.
inline void biosWorkBegin() {
    biosWorkUnits = 0;
    biosWorkCharged = 0;
}
// The charge and the checks of a unit past the bound; false when the call must end now.
bool biosWorkBeyondBound();
// Counts one unit of work; false when the call must end now.
inline bool biosWorkUnit() { return ++biosWorkUnits <= BiosFreeUnits || biosWorkBeyondBound(); }
