// The charge of BIOS work past the frame's allowance, left for the execution loop to let pass.
#include "bios/bios_work.h"

#include "cpu/cpu_state.h"

// Counts the work units of a frame and turns those past the free allowance into stall cycles,
// limited per call by the charged total.
uint32_t biosWorkUnits;
uint32_t biosWorkCharged;
uint32_t biosStallCycles;

bool biosWorkBeyondBound() {
    if (biosWorkCharged >= BiosMaxChargeCycles) return false;
    if (biosWorkUnits % BiosStopCheckUnits == 0 && CpuState.stopRequest) return false;
    biosStallCycles += BiosUnitCycles;
    biosWorkCharged += BiosUnitCycles;
    return true;
}

void biosWorkUnitsDone(uint32_t units) {
    // Taken before the total grows: with 0xFFF0 units done, 32 more find 16 free and charge 64
    // cycles.
    const uint32_t free = biosWorkUnits < BiosFreeUnits ? BiosFreeUnits - biosWorkUnits : 0;
    // Saturates, since a wrapped total would look like an unused allowance.
    biosWorkUnits = units > UINT32_MAX - biosWorkUnits ? UINT32_MAX : biosWorkUnits + units;
    if (units <= free) return;
    const uint64_t charge = uint64_t(units - free) * BiosUnitCycles;
    const uint32_t room = biosWorkCharged < BiosMaxChargeCycles ? BiosMaxChargeCycles - biosWorkCharged : 0;
    const uint32_t cycles = charge < room ? uint32_t(charge) : room;
    biosStallCycles += cycles;
    biosWorkCharged += cycles;
}
