// CPU state record, status-register assembly and the mode changes.
#include "cpu/cpu_state.h"

#include <cstring>

#include "cpu/cpu_idle.h"

// Holds the emulated processor's record and moves it from mode to mode. The running mode's
// registers live in reg and spsr; saveBank parks them, loadBank brings in another mode's, and
// cpuSwitchMode runs the two in that order around the status change. The status register is kept
// split into flags, mode, armState and irqEnabled: cpuAssembleCpsr packs them, cpuSpreadCpsr
// unpacks all but the mode. Both exception entries go through cpuSwitchMode, then set r14, r15 and
// the state themselves.
CpuStateRecord CpuState;
uint8_t regCountTable[256];

namespace {

// ARM condition rules for condition c under flags N Z C V (nzcv: N in bit 3).
bool conditionHolds(int c, int nzcv) {
    const bool n = nzcv & 8, z = nzcv & 4, cf = nzcv & 2, v = nzcv & 1;
    switch (c) {
    case 0x0: return z;
    case 0x1: return !z;
    case 0x2: return cf;
    case 0x3: return !cf;
    case 0x4: return n;
    case 0x5: return !n;
    case 0x6: return v;
    case 0x7: return !v;
    case 0x8: return cf && !z;
    case 0x9: return !cf || z;
    case 0xA: return n == v;
    case 0xB: return n != v;
    case 0xC: return !z && n == v;
    case 0xD: return z || n != v;
    case 0xE: return true;
    default: return false;  // NV never executes
    }
}

// Exchanges r8 to r12 with the FIQ bank: entering FIQ mode brings its
// registers in and parks the User ones, leaving it does the reverse.
void swapFiqBank() {
    // The exchange is its own inverse, so it must run once on each way in or out: saveBank does it
    // on leaving FIQ, loadBank on entering.
    CpuStateRecord& s = CpuState;
    for (int i = 0; i < 5; ++i) {
        const uint32_t t = s.reg[8 + i];
        s.reg[8 + i] = s.fiqBank[i];
        s.fiqBank[i] = t;
    }
}

// Stores the live r13, r14 and SPSR of the current mode into its bank.
void saveBank() {
    CpuStateRecord& s = CpuState;
    switch (s.mode) {
    case ModeUser:
    case ModeSystem:
        s.r13Usr = s.reg[13];
        s.r14Usr = s.reg[14];
        // These two modes have no SPSR, so the working copy takes the CPSR image, and
        // cpuSwitchMode with enter 0 then restores the current status.
        s.spsr = s.cpsrImage;
        break;
    case ModeFiq:
        swapFiqBank();
        s.r13Fiq = s.reg[13];
        s.r14Fiq = s.reg[14];
        s.spsrFiq = s.spsr;
        break;
    case ModeIrq:
        s.r13Irq = s.reg[13]; s.r14Irq = s.reg[14]; s.spsrIrq = s.spsr;
        break;
    case ModeSupervisor:
        s.r13Svc = s.reg[13]; s.r14Svc = s.reg[14]; s.spsrSvc = s.spsr;
        break;
    case ModeAbort:
        s.r13Abt = s.reg[13]; s.r14Abt = s.reg[14]; s.spsrAbt = s.spsr;
        break;
    case ModeUndefined:
        s.r13Und = s.reg[13]; s.r14Und = s.reg[14]; s.spsrUnd = s.spsr;
        break;
    default:
        break;
    }
}

// Overwrites the live r13 and r14, so saveBank must come first. The mode field is left to the
// caller; while it is stale, saveBank would fill the wrong bank.
void loadBank(uint32_t newMode) {
    CpuStateRecord& s = CpuState;
    switch (newMode) {
    case ModeUser:
    case ModeSystem:
        s.reg[13] = s.r13Usr;
        s.reg[14] = s.r14Usr;
        break;
    case ModeFiq:
        swapFiqBank();
        s.reg[13] = s.r13Fiq; s.reg[14] = s.r14Fiq; s.spsr = s.spsrFiq;
        break;
    case ModeIrq:
        s.reg[13] = s.r13Irq; s.reg[14] = s.r14Irq; s.spsr = s.spsrIrq;
        break;
    case ModeSupervisor:
        s.reg[13] = s.r13Svc; s.reg[14] = s.r14Svc; s.spsr = s.spsrSvc;
        break;
    case ModeAbort:
        s.reg[13] = s.r13Abt; s.reg[14] = s.r14Abt; s.spsr = s.spsrAbt;
        break;
    case ModeUndefined:
        s.reg[13] = s.r13Und; s.reg[14] = s.r14Und; s.spsr = s.spsrUnd;
        break;
    default:
        break;
    }
}

}  // namespace

void cpuInitCondTable() {
    for (int c = 0; c < 16; ++c)
        for (int f = 0; f < 16; ++f) CpuState.condTable[c * 16 + f] = conditionHolds(c, f) ? 1 : 0;
}

void cpuAssembleCpsr() {
    CpuStateRecord& s = CpuState;
    s.cpsrImage = (s.flags & 0xF0000000u) | (s.cpsrImage & 0x40u) | (s.armState ? 0u : 0x20u) |
                  (s.irqEnabled ? 0u : 0x80u) | (s.mode & 0x1Fu);
}

void cpuSpreadCpsr(int checkIrq) {
    CpuStateRecord& s = CpuState;
    s.armState = (s.cpsrImage & 0x20u) ? 0 : 1;
    s.irqEnabled = (s.cpsrImage & 0x80u) ? 0 : 1;
    s.flags = s.cpsrImage & 0xF0000000u;
    if (checkIrq && s.irqEnabled && (s.regIF & s.regIE) != 0 && (s.regIME & 1)) s.sliceBreak = 2;
}

void cpuSwitchBank(uint32_t newMode) {
    ++cpuEffectCount;
    saveBank();
    loadBank(newMode);
}

void cpuSwitchMode(uint32_t newMode, int enter, int checkIrq) {
    CpuStateRecord& s = CpuState;
    ++cpuEffectCount;
    cpuAssembleCpsr();
    const uint32_t oldCpsr = s.cpsrImage;
    saveBank();
    // Read after saveBank, which may replace spsr, and before loadBank, which may overwrite it.
    const uint32_t old = s.spsr;
    loadBank(newMode);
    if (enter)
        s.spsr = oldCpsr;
    else
        s.cpsrImage = old;
    s.mode = newMode;
    cpuSpreadCpsr(checkIrq);
    cpuAssembleCpsr();
}

void cpuRestoreCpsr() { cpuSwitchMode(CpuState.spsr & 0x1Fu, 0, 1); }

void cpuEnterSwiException() {
    CpuStateRecord& s = CpuState;
    const uint32_t pc = s.reg[15];
    const bool arm = s.armState;
    cpuSwitchMode(ModeSupervisor, 1, 0);
    // Written after the switch, so that it lands in Supervisor's r14. A handler sees r15 two
    // instructions ahead, which makes this the address after the SWI.
    s.reg[14] = arm ? pc - 4 : pc - 2;
    s.armState = 1;
    s.irqEnabled = 0;
    s.reg[15] = 12;
}

void cpuEnterIrq() {
    CpuStateRecord& s = CpuState;
    s.halted = 0;
    s.stopped = 0;
    const uint32_t pc = s.reg[15];
    const bool arm = s.armState;
    cpuSwitchMode(ModeIrq, 1, 0);
    // Gives the next instruction's address + 4 in both states: for 0x08000100, r15 is 0x08000104
    // in ARM and 0x08000102 in THUMB.
    s.reg[14] = arm ? pc : pc + 2;
    s.reg[15] = 0x1C;
    s.armState = 1;
    s.irqEnabled = 0;
}

void cpuReset() {
    CpuStateRecord& s = CpuState;
    std::memset(s.reg, 0, sizeof s.reg);
    s.cpsrImage = s.spsr = 0;
    s.r13Irq = s.r14Irq = s.spsrIrq = 0;
    s.r13Usr = s.r14Usr = 0;
    s.r13Svc = s.r14Svc = s.spsrSvc = 0;
    s.r13Abt = s.r14Abt = s.spsrAbt = 0;
    s.r13Und = s.r14Und = s.spsrUnd = 0;
    std::memset(s.fiqBank, 0, sizeof s.fiqBank);
    s.r13Fiq = s.r14Fiq = s.spsrFiq = 0;
    s.mode = ModeSystem;
    s.sliceBreak = 0;
    s.irqEnabled = 1;
    s.flags = 0;
    s.armState = 1;
    s.halted = 0;
    s.stopped = 0;
    s.reg[13] = 0x03007F00;
    s.r13Irq = 0x03007FA0;
    s.r13Svc = 0x03007FE0;
    s.reg[15] = 0x08000000;
    // Seeds the F bit, which the assembly keeps; the image becomes 0x5F.
    s.cpsrImage = 0x40;
    cpuAssembleCpsr();
    s.reg[15] += 4;
}
