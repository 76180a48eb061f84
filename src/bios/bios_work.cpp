// The charge of long BIOS calls, left for the execution loop to let pass.
#include "bios/bios_work.h"

#include "cpu/cpu_state.h"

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
