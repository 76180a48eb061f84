// ARM block transfers: the LDM and STM routines through the bus routines,
// and the inline stack push (STMDB, STMDB!) straight into host memory.
#pragma once

#include "cpu/cpu_exec.h"

namespace cpu {

// Register i as the S bit's User bank sees it.
CPU_INLINE uint32_t& userBankRegister(uint32_t i) {
    CpuStateRecord& s = CpuState;
    if (i >= 8 && i <= 12 && s.mode == ModeFiq) return s.fiqBank[i - 8];
    if (i >= 13 && i <= 14 && s.mode != ModeUser && s.mode != ModeSystem) return i == 13 ? s.r13Usr : s.r14Usr;
    return s.reg[i];
}

// Visits the registers of a list in the order of the addressing mode (IA/IB
// upward from r0, DA/DB downward from r15), with the aligned address of each.
template <bool P, bool U, typename F>
CPU_INLINE void forEachListed(uint32_t list, uint32_t base, F&& visit) {
    if constexpr (U) {
        uint32_t address = P ? base + 4 : base;
        for (; list; list &= list - 1) {
            visit(uint32_t(__builtin_ctz(list)), address & ~3u);
            address += 4;
        }
    } else {
        uint32_t address = P ? base - 4 : base;
        while (list) {
            const uint32_t i = 31 - uint32_t(__builtin_clz(list));
            visit(i, address & ~3u);
            address -= 4;
            list &= ~(1u << i);
        }
    }
}

}  // namespace cpu

// STM through memWrite32: r15 stored as instruction + 12; write-back right
// after the first register has been stored.
template <bool P, bool U, bool S, bool W>
CpuStep cpuStoreMultiple(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t list = opcode & 0xFFFF;
    const uint32_t n = cpu::listCount(list);
    if (n == 0) return 2;
    const uint32_t rn = (opcode >> 16) & 15;
    const uint32_t base = s.reg[rn];
    const uint32_t final = U ? base + 4 * n : base - 4 * n;
    bool first = true;
    cpu::forEachListed<P, U>(list, base, [&](uint32_t i, uint32_t address) {
        uint32_t value = S ? cpu::userBankRegister(i) : s.reg[i];
        if (i == 15) value = s.reg[15] + 4;
        memWrite32(address, value);
        if (W && first) s.reg[rn] = final;
        first = false;
    });
    return 2 + n;
}

// LDM through memRead32. A loaded r15 becomes the new PC in ARM state; with
// the S bit it also restores the CPSR, which may switch to THUMB state. The
// new PC reaches the loop through the ending bits: it rebuilds its fetch
// position from reg[15], so no fetch position is handed over.
template <bool P, bool U, bool S, bool W>
CpuStep cpuLoadMultiple(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t list = opcode & 0xFFFF;
    const uint32_t n = cpu::listCount(list);
    if (n == 0) return (S && W) ? 4 : 2;
    const uint32_t rn = (opcode >> 16) & 15;
    const uint32_t base = s.reg[rn];
    const bool pcLoaded = list & 0x8000;
    cpu::forEachListed<P, U>(list, base, [&](uint32_t i, uint32_t address) {
        const uint32_t value = memRead32(address);
        if (S && !pcLoaded)
            cpu::userBankRegister(i) = value;
        else
            s.reg[i] = value;
    });
    if (W && !(list & (1u << rn))) s.reg[rn] = U ? base + 4 * n : base - 4 * n;
    if (!pcLoaded) return (S && W) ? 4 + n : 2 + n;
    const CpuStep cost = 3 + n;
    if (S) {
        cpuRestoreCpsr();
        if (!s.armState) {
            s.reg[15] = (s.reg[15] & ~1u) + 2;
            return StepRebuild | StepNoTest | cost;
        }
    }
    s.reg[15] = (s.reg[15] & ~3u) + 4;
    return StepJump | cost;
}

// The stack push: every word mapped through the table (a list that runs off
// the start of a buffer wraps inside it); a base in region 0x00 does nothing.
template <bool W>
CpuStep cpuStoreMultipleDecrementBefore(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t rn = (opcode >> 16) & 15;
    const uint32_t base = s.reg[rn];
    if ((base >> 24) == 0) return 1;
    const uint32_t list = opcode & 0xFFFF;
    uint32_t address = base;
    for (uint32_t rest = list; rest;) {
        const uint32_t i = 31 - uint32_t(__builtin_clz(rest));
        address -= 4;
        cpu::blockStore(address, i == 15 ? s.reg[15] + 4 : s.reg[i]);
        rest &= ~(1u << i);
    }
    if (W) s.reg[rn] = address;
    return 2 + (base - address) / 4;
}
