// The BIOS memory copy and fill services CpuSet and CpuFastSet, done by
// built-in routines through the bus routines; no register changes.
#pragma once

#include <cstdint>

// The guard shared with the decompression services: false (nothing is done)
// for a source range that starts or ends in the BIOS area or region 0x01.
inline bool swiSourceAllowed(uint32_t first, uint32_t end) {
    return (first & 0x0E000000u) != 0 && (end & 0x0E000000u) != 0;
}

void swiCpuSet();
void swiCpuFastSet();
