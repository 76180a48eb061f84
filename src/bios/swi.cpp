// The software-interrupt dispatcher and the BIOS system functions.
#include "bios/swi.h"

#include <array>
#include <cstring>

#include "bios/bios_copy.h"
#include "bios/bios_math.h"
#include "bios/bios_work.h"
#include "bios/decompress.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/recompiler/recomp_pages.h"

namespace {

void swiSoftReset() {
    CpuStateRecord& s = CpuState;
    s.armState = 1;
    s.mode = ModeSystem;
    s.irqEnabled = 0;
    s.flags = 0;
    s.cpsrImage = 0;
    s.reg[13] = 0x03007F00;
    s.reg[14] = 0;
    s.r13Irq = 0x03007FA0;
    s.r14Irq = 0;
    s.spsrIrq = 0;
    s.r13Svc = 0x03007FE0;
    s.r14Svc = 0;
    s.spsrSvc = 0;
    const uint32_t toEwram = memRead8(0x03007FFA);
    std::memset(Iwram + 0x7E00, 0, 0x200);
    recompWriteRange(0x03007E00, 0x200);
    s.reg[15] = toEwram ? 0x02000004 : 0x08000004;
}

void swiRegisterRamResetFromR0() { swiRegisterRamReset(CpuState.reg[0]); }

void swiHalt() { CpuState.halted = 1; }

void swiStop() {
    CpuState.halted = 1;
    CpuState.stopped = 1;
}

// The checksum that games expect of the console's own BIOS.
void swiGetBiosChecksum() { CpuState.reg[0] = 0xBAAE187F; }

// Writes value through the I/O dispatcher to every even offset first to last.
void ioFill(uint32_t first, uint32_t last, uint32_t value) {
    for (uint32_t o = first; o <= last; o += 2) ioWrite16(o, value);
}

using SwiFunction = void (*)();

// Functions 0x00 to 0x1F; an empty entry does nothing, the exception entries
// run the built-in BIOS code (the waits, the divisions and ArcTan).
const std::array<SwiFunction, 0x20> SwiTable = {
    /* 0x00 */ swiSoftReset, swiRegisterRamResetFromR0, swiHalt, swiStop,
    // IntrWait, VBlankIntrWait, Div, DivArm
    /* 0x04 */ cpuEnterSwiException, cpuEnterSwiException, cpuEnterSwiException, cpuEnterSwiException,
    /* 0x08 */ swiSqrt, cpuEnterSwiException /* ArcTan */, swiArcTan2, swiCpuSet,
    /* 0x0C */ swiCpuFastSet, swiGetBiosChecksum, swiBgAffineSet, swiObjAffineSet,
    /* 0x10 */ swiBitUnPack, swiLz77UnCompWram, swiLz77UnCompVram, swiHuffUnComp,
    /* 0x14 */ swiRlUnCompWram, swiRlUnCompVram, swiDiff8bitUnFilterWram, swiDiff8bitUnFilterVram,
    // SoundBias and the sound driver functions are accepted and have no effect.
    /* 0x18 */ swiDiff16bitUnFilter, nullptr, nullptr, nullptr,
    /* 0x1C */ nullptr, nullptr, nullptr, swiMidiKey2Freq,
};

}  // namespace

void swiDispatch(uint32_t comment) {
    const uint32_t number = comment <= 0xFFFF ? comment : comment >> 16;
    // Every call takes its unit of the frame's allowance, whatever it does.
    biosWorkBegin();
    biosWorkUnit();
    if (number < SwiTable.size() && SwiTable[number]) SwiTable[number]();
}

void swiRegisterRamReset(uint32_t flags) {
    // A unit for every KB cleared and every register group written.
    biosWorkUnitsDone((flags & 0x01 ? EwramSize / 1024 : 0) + (flags & 0x02 ? 0x7E00 / 1024 : 0) +
                      (flags & 0x04 ? 1 : 0) + (flags & 0x08 ? 0x18000 / 1024 : 0) + (flags & 0x10 ? 1 : 0) +
                      (flags & 0x80 ? 1 : 0) + (flags & 0x20 ? 1 : 0) + (flags & 0x40 ? 1 : 0));
    if (flags & 0x01) std::memset(Ewram, 0, EwramSize);
    if (flags & 0x02) std::memset(Iwram, 0, 0x7E00);
    if (flags & 0x04) std::memset(PaletteRam, 0, PaletteSize);
    if (flags & 0x08) std::memset(Vram, 0, 0x18000);
    if (flags & 0x01) recompWriteRange(0x02000000, EwramSize);
    if (flags & 0x02) recompWriteRange(0x03000000, 0x7E00);
    if (flags & 0x08) recompWriteRange(0x06000000, 0x18000);
    if (flags & 0x10) std::memset(Oam, 0, OamSize);
    if (flags & 0x80) {
        ioFill(0x200, 0x20E, 0);
        ioWrite16(0x202, 0xFFFF);  // acknowledge every interrupt request
        ioFill(0x004, 0x012, 0);
        ioFill(0x020, 0x03E, 0);
        ioFill(0x0B0, 0x0DE, 0);
        ioWrite16(0x130, 0);
        ioWrite16(0x020, 0x0100);
        ioWrite16(0x030, 0x0100);
        ioWrite16(0x026, 0x0100);
        ioWrite16(0x036, 0x0100);
    }
    if (flags & 0x20) {
        ioFill(0x110, 0x11E, 0);
        ioWrite16(0x134, 0x8000);
        ioFill(0x140, 0x14C, 0);
    }
    if (flags & 0x40) {
        memWrite8(0x04000084, 0x00);
        memWrite8(0x04000084, 0x80);
        memWrite32(0x04000080, 0x880E0000);
        ioWrite16(0x088, ioImageRead16(0x088) & 0x03FF);
        memWrite8(0x04000070, 0x70);
        ioFill(0x090, 0x09E, 0);  // both wave RAM banks, one after the other
        memWrite8(0x04000070, 0x00);
        ioFill(0x090, 0x09E, 0);
        memWrite8(0x04000084, 0x00);
    }
}
