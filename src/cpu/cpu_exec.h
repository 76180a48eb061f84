// What the execution loop and the instruction handlers share: the handler
// type and the endings a handler hands back, the decode tables, the
// shifter, flag, fast-load and inline block-transfer helpers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "bus/backup.h"
#include "bus/memory.h"
#include "cpu/cpu_idle.h"
#include "cpu/cpu_state.h"
#include "cpu/recompiler/recomp_pages.h"

// A handler receives the opcode and returns the cycles it charged in the
// low 32 bits, plus any of the ending bits below. A plain cost means ending 1
// (charge, test the budget, go on at the next instruction). The flags copy
// of the loop is CpuState.flags itself, so it never needs writing back.
using CpuStep = int64_t;
using CpuHandler = CpuStep (*)(uint32_t opcode);

enum : int64_t {
    // reg[15] holds the new PC in the between-instructions form of the
    // running state: rebuild the fetch position from it, then test the budget.
    StepJump = int64_t(1) << 40,
    // As StepJump, but in the state armState now names (state changes).
    StepRebuild = int64_t(1) << 41,
    // Dispatch the next instruction at once, with no budget test.
    StepNoTest = int64_t(1) << 42,
    // End the slice at once, cyclesLeft as it is.
    StepEndKeep = int64_t(1) << 43,
    // End the slice at once with cyclesLeft = 0 (the CPU halted).
    StepEndZero = int64_t(1) << 44,
    StepEndingBits = ~int64_t(0xFFFFFFFF),
};

// ARM: index (opcode bits 27..20) x 16 + bits 7..4. THUMB: opcode bits 15..6.
extern const std::array<CpuHandler, 4096> armDecodeTable;
extern const std::array<CpuHandler, 1024> thumbDecodeTable;

// Handlers of one template over an index range: Pick<I>::value is the
// instantiation for index I, its template arguments taken from the index bits.
template <template <size_t> class Pick, size_t... I>
constexpr std::array<CpuHandler, sizeof...(I)> cpuHandlerTable(std::index_sequence<I...>) {
    return {Pick<I>::value...};
}

constexpr bool indexBit(size_t index, int n) { return (index >> n) & 1; }

// A decode table filled at compile time from the rule that picks the handler
// of each index.
template <size_t Size>
constexpr std::array<CpuHandler, Size> cpuBuildDecodeTable(CpuHandler (*entry)(size_t index)) {
    std::array<CpuHandler, Size> t{};
    for (size_t i = 0; i < Size; ++i) t[i] = entry(i);
    return t;
}

CpuStep cpuArmNoOp(uint32_t opcode);
CpuStep cpuThumbNoOp(uint32_t opcode);

namespace cpu {

// The helpers below are the bodies of the handlers: always inlined, so that
// each handler compiles to straight code with its template choices folded.
#define CPU_INLINE inline __attribute__((always_inline))

CPU_INLINE uint32_t rotr(uint32_t v, uint32_t n) {
    n &= 31;
    return n ? (v >> n) | (v << (32 - n)) : v;
}

CPU_INLINE uint32_t carryFlag() { return (CpuState.flags >> 29) & 1; }

// Condition Cond (0 to 13) under flags N Z C V in bits 31..28, worked out in
// place where the condition is known at compile time (the condition table's rules).
template <int Cond>
CPU_INLINE bool conditionHolds(uint32_t flags) {
    const bool n = flags >> 31, z = (flags >> 30) & 1, c = (flags >> 29) & 1, v = (flags >> 28) & 1;
    if constexpr (Cond == 0x0) return z;
    else if constexpr (Cond == 0x1) return !z;
    else if constexpr (Cond == 0x2) return c;
    else if constexpr (Cond == 0x3) return !c;
    else if constexpr (Cond == 0x4) return n;
    else if constexpr (Cond == 0x5) return !n;
    else if constexpr (Cond == 0x6) return v;
    else if constexpr (Cond == 0x7) return !v;
    else if constexpr (Cond == 0x8) return c && !z;
    else if constexpr (Cond == 0x9) return !c || z;
    else if constexpr (Cond == 0xA) return n == v;
    else if constexpr (Cond == 0xB) return n != v;
    else if constexpr (Cond == 0xC) return !z && n == v;
    else return z || n != v;
}

// N and Z of a result in their flag positions.
CPU_INLINE uint32_t flagsNZ(uint32_t r) { return (r & 0x80000000u) | (r == 0 ? 0x40000000u : 0u); }

// a + b + carryIn with N Z C V.
CPU_INLINE uint32_t addWithFlags(uint32_t a, uint32_t b, uint32_t carryIn, uint32_t& flags) {
    const uint64_t wide = uint64_t(a) + b + carryIn;
    const uint32_t r = uint32_t(wide);
    flags = flagsNZ(r) | (uint32_t(wide >> 32) << 29) | (((~(a ^ b) & (a ^ r)) >> 31) << 28);
    return r;
}

CPU_INLINE uint32_t packFlags(uint32_t r, bool c, bool v) {
    return flagsNZ(r) | (uint32_t(c) << 29) | (uint32_t(v) << 28);
}

// a + b and a - b without a carry in, through the host's overflow tests.
CPU_INLINE uint32_t addFlags(uint32_t a, uint32_t b, uint32_t& flags) {
    uint32_t r;
    int32_t ignored;
    const bool c = __builtin_add_overflow(a, b, &r);
    flags = packFlags(r, c, __builtin_add_overflow(int32_t(a), int32_t(b), &ignored));
    return r;
}

CPU_INLINE uint32_t subFlags(uint32_t a, uint32_t b, uint32_t& flags) {
    uint32_t r;
    int32_t ignored;
    const bool borrow = __builtin_sub_overflow(a, b, &r);
    flags = packFlags(r, !borrow, __builtin_sub_overflow(int32_t(a), int32_t(b), &ignored));
    return r;
}

// a - b - (1 - carryIn): C is the inverted borrow.
CPU_INLINE uint32_t subWithFlags(uint32_t a, uint32_t b, uint32_t carryIn, uint32_t& flags) {
    return addWithFlags(a, ~b, carryIn, flags);
}

enum ShiftType { Lsl = 0, Lsr = 1, Asr = 2, Ror = 3 };

// Shift by an immediate amount (0..31) with the ARM meaning of 0: LSL #0 is
// the value with C unchanged, LSR/ASR #0 shift by 32, ROR #0 is RRX.
template <int Type>
CPU_INLINE uint32_t shiftImmediate(uint32_t v, uint32_t amount, uint32_t& carry) {
    if constexpr (Type == Lsl) {
        if (amount == 0) { carry = carryFlag(); return v; }
        carry = (v >> (32 - amount)) & 1;
        return v << amount;
    } else if constexpr (Type == Lsr) {
        if (amount == 0) { carry = v >> 31; return 0; }
        carry = (v >> (amount - 1)) & 1;
        return v >> amount;
    } else if constexpr (Type == Asr) {
        if (amount == 0) { carry = v >> 31; return uint32_t(int32_t(v) >> 31); }
        carry = (v >> (amount - 1)) & 1;
        return uint32_t(int32_t(v) >> amount);
    } else {
        if (amount == 0) { carry = v & 1; return (carryFlag() << 31) | (v >> 1); }
        carry = (v >> (amount - 1)) & 1;
        return rotr(v, amount);
    }
}

// Shift by the low byte of a register: 0 leaves value and C; 32 and above
// follow the ARM rules.
template <int Type>
CPU_INLINE uint32_t shiftRegister(uint32_t v, uint32_t amount, uint32_t& carry) {
    amount &= 0xFF;
    if (amount == 0) { carry = carryFlag(); return v; }
    if constexpr (Type == Lsl) {
        if (amount < 32) { carry = (v >> (32 - amount)) & 1; return v << amount; }
        carry = amount == 32 ? (v & 1) : 0;
        return 0;
    } else if constexpr (Type == Lsr) {
        if (amount < 32) { carry = (v >> (amount - 1)) & 1; return v >> amount; }
        carry = amount == 32 ? (v >> 31) : 0;
        return 0;
    } else if constexpr (Type == Asr) {
        if (amount < 32) { carry = (v >> (amount - 1)) & 1; return uint32_t(int32_t(v) >> amount); }
        carry = v >> 31;
        return uint32_t(int32_t(v) >> 31);
    } else {
        const uint32_t n = amount & 31;
        if (n == 0) { carry = v >> 31; return v; }
        carry = (v >> (n - 1)) & 1;
        return rotr(v, n);
    }
}

CPU_INLINE bool isBackupRegion(uint32_t address) { return ((address >> 24) - 0x0D) <= 1; }

CPU_INLINE uint32_t loadBackup(uint32_t address) {
    ++cpuEffectCount;
    return (address >> 24) == 0x0D ? eepromRead() : backupRead(address);
}

CPU_INLINE const uint8_t* fastHost(uint32_t address) {
    const RegionEntry& e = CpuState.RegionTable[address >> 24];
    return e.base + (address & e.mask);
}

// The fast load path: table look-up, AND, add; only 0x0D and 0x0E call out.
CPU_INLINE uint32_t loadWord(uint32_t address) {
    if (isBackupRegion(address)) [[unlikely]]
        return loadBackup(address);
    return rotr(memLoadHost32(fastHost(address & ~3u)), 8 * (address & 3));
}

CPU_INLINE uint32_t loadByte(uint32_t address) {
    if (isBackupRegion(address)) [[unlikely]]
        return loadBackup(address);
    return *fastHost(address);
}

CPU_INLINE uint32_t loadHalf(uint32_t address) {
    if (isBackupRegion(address)) [[unlikely]]
        return loadBackup(address);
    const uint32_t h = memLoadHost16(fastHost(address & ~1u));
    return (address & 1) ? (h >> 8) | (h << 24) : h;
}

CPU_INLINE uint32_t loadSignedByte(uint32_t address) {
    if (isBackupRegion(address)) [[unlikely]]
        return loadBackup(address);
    return uint32_t(int32_t(int8_t(*fastHost(address))));
}

CPU_INLINE uint32_t loadSignedHalf(uint32_t address) {
    if (isBackupRegion(address)) [[unlikely]]
        return loadBackup(address);
    const int32_t h = int16_t(memLoadHost16(fastHost(address & ~1u)));
    return uint32_t((address & 1) ? h >> 8 : h);
}

// The inline block transfers map every word through the table, so a list
// that runs past a buffer's end wraps inside it; stores into regions mapped
// to the filler word are dropped.
CPU_INLINE uint8_t* blockHost(uint32_t address) {
    const RegionEntry& e = CpuState.RegionTable[address >> 24];
    return e.base + (address & e.mask & ~3u);
}

CPU_INLINE void blockStore(uint32_t address, uint32_t value) {
    const RegionEntry& e = CpuState.RegionTable[address >> 24];
    ++cpuEffectCount;
    if (e.base == reinterpret_cast<uint8_t*>(&fillerWord)) [[unlikely]]
        return;
    uint8_t* p = e.base + (address & e.mask & ~3u);
    recompNoteWordStore(address, e.mask, p);
    memStoreHost32(p, value);
}

CPU_INLINE uint32_t blockLoad(uint32_t address) { return memLoadHost32(blockHost(address)); }

// Ending of every single store: halt (byte stores only), then sliceBreak.
template <bool ByteStore>
CPU_INLINE CpuStep storeEnding(int cost) {
    if constexpr (ByteStore) {
        if (CpuState.halted) [[unlikely]]
            return StepEndZero;
    }
    if (CpuState.sliceBreak) [[unlikely]]
        return StepEndKeep;
    return cost;
}

CPU_INLINE uint32_t listCount(uint32_t list) { return regCountTable[list & 0xFF] + regCountTable[(list >> 8) & 0xFF]; }

}  // namespace cpu

// THUMB STMIA whose base register rb lies in the I/O region: every word
// through memWrite32; returns the number of registers stored.
uint32_t thumbStoreMultipleIo(uint32_t opcode, uint32_t rb);
