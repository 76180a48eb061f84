// BIOS copy and fill services.
#include "bios/bios_copy.h"

#include "bios/bios_work.h"
#include "bus/memory.h"

namespace {

// A two-bit step field of the control word: 1 goes down, 2 stays (fill), else up.
int32_t stepOf(uint32_t field, int32_t unit) {
    // The mask is needed because the callers' shifts leave higher control bits above the two-bit
    // field.
    switch (field & 3) {
    case 1: return -unit;
    case 2: return 0;
    default: return unit;
    }
}

// The range end comes from the low 19 control bits times 4, for halfword copies and fixed or
// downward steps too, though the copies count with 16 bits.
bool copyAllowed(uint32_t source, uint32_t control) {
    return swiSourceAllowed(source, source + (control & 0x7FFFF) * 4);
}

void copyWords(uint32_t source, uint32_t dest, uint32_t control, uint32_t count) {
    const int32_t sourceStep = stepOf(control >> 23, 4), destStep = stepOf(control >> 21, 4);
    source &= ~3u;
    dest &= ~3u;
    // Testing count first keeps a finished copy from charging another unit; a refused unit leaves
    // the remaining words unwritten.
    for (; count && biosWorkUnit(); --count, source += sourceStep, dest += destStep)
        memWrite32(dest, memRead32(source));
}

}  // namespace

void swiCpuSet() {
    const uint32_t* r = CpuState.reg;
    uint32_t source = r[0], dest = r[1];
    const uint32_t control = r[2];
    if (!copyAllowed(source, control)) return;
    const uint32_t count = control & 0xFFFF;
    if (control & (1u << 26)) {
        copyWords(source, dest, control, count);
        return;
    }
    const int32_t sourceStep = stepOf(control >> 23, 2), destStep = stepOf(control >> 21, 2);
    for (uint32_t n = count; n && biosWorkUnit(); --n, source += sourceStep, dest += destStep)
        memWrite16(dest, memRead16(source) & 0xFFFF);
}

void swiCpuFastSet() {
    const uint32_t* r = CpuState.reg;
    const uint32_t control = r[2];
    if (!copyAllowed(r[0], control)) return;
    const uint32_t count = control & 0xFFFF;
    // Rounds up to blocks of eight words after the guard has used the unrounded count: 9 becomes
    // 16, 0 stays 0.
    copyWords(r[0], r[1], control, (count + 7) & ~7u);
}
