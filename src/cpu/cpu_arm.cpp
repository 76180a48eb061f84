// ARM-state instruction handlers, generated from templates, and the ARM
// decode table that the execution loop dispatches through.
#include <utility>

#include "bios/bios_work.h"
#include "bios/swi.h"
#include "cpu/cpu_block.h"
#include "cpu/cpu_exec.h"

using namespace cpu;

namespace {

// The order is the encoding: the decode tables pass opcode bits 24..21 straight in as Op, and
// writesRd relies on the four comparisons OpTst to OpCmn lying side by side.
enum AluOp {
    OpAnd, OpEor, OpSub, OpRsb, OpAdd, OpAdc, OpSbc, OpRsc,
    OpTst, OpTeq, OpCmp, OpCmn, OpOrr, OpMov, OpBic, OpMvn
};

constexpr bool writesRd(int op) { return op < OpTst || op > OpCmn; }
constexpr bool readsRn(int op) { return op != OpMov && op != OpMvn; }

// The operation's result; nf receives N Z C V as the operation sets them.
template <int Op>
CPU_INLINE uint32_t aluCompute(uint32_t a, uint32_t b, uint32_t shifterCarry, uint32_t& nf) {
    // Op is a template constant, so one case survives per handler. The arithmetic cases return at
    // once because their helper has already filled nf; the logical ones break out to the shared
    // flag line below.
    uint32_t r = 0;
    switch (Op) {
    case OpAnd: case OpTst: r = a & b; break;
    case OpEor: case OpTeq: r = a ^ b; break;
    case OpSub: case OpCmp: return subFlags(a, b, nf);
    case OpRsb: return subFlags(b, a, nf);
    case OpAdd: case OpCmn: return addFlags(a, b, nf);
    // The carry-in is the CPSR's C flag, not shifterCarry: the barrel shifter's carry matters to
    // the logical operations only.
    case OpAdc: return addWithFlags(a, b, carryFlag(), nf);
    case OpSbc: return subWithFlags(a, b, carryFlag(), nf);
    case OpRsc: return subWithFlags(b, a, carryFlag(), nf);
    case OpOrr: r = a | b; break;
    case OpMov: r = b; break;
    case OpBic: r = a & ~b; break;
    case OpMvn: r = ~b; break;
    }
    // Logical operations take C from the shifter and keep the old V (bit 28). shifterCarry must be
    // exactly 0 or 1, or the shift by 29 would spill into Z and N.
    nf = flagsNZ(r) | (shifterCarry << 29) | (CpuState.flags & 0x10000000u);
    return r;
}

// Common tail of data processing. RegisterShift selects the register-shift
// rules for r15 as destination (written, no jump, no CPSR restore).
template <int Op, bool S, bool RegisterShift>
CPU_INLINE CpuStep dataProcess(uint32_t opcode, uint32_t b, uint32_t shifterCarry) {
    CpuStateRecord& s = CpuState;
    constexpr int cost = RegisterShift ? 2 : 1;
    const uint32_t a = readsRn(Op) ? s.reg[(opcode >> 16) & 15] : 0;
    uint32_t nf;
    const uint32_t r = aluCompute<Op>(a, b, shifterCarry, nf);
    // The comparisons have no destination: bits 15..12 are ignored, and even a 15 there causes no
    // jump.
    if constexpr (!writesRd(Op)) {
        if (S) s.flags = nf;
        return cost;
    } else {
        const uint32_t rd = (opcode >> 12) & 15;
        if (rd != 15 || RegisterShift) [[likely]] {
            s.reg[rd] = r;
            if (S) s.flags = nf;
            return cost;
        }
        if constexpr (!S) {
            // While a handler runs, r15 holds its instruction's address plus 8, but a jump leaves
            // the target plus 4: a result of 0x08000102 is aligned to 0x08000100 and stored as
            // 0x08000104.
            s.reg[15] = (r & ~3u) + 4;
            return StepJump | 1;
        } else {
            // Exception return. nf is dropped because the restored CPSR supplies the flags, and
            // armState may be tested only after the restore, since it then tells whether r15 is
            // aligned and advanced for ARM (4) or Thumb (2).
            s.reg[15] = r;
            cpuRestoreCpsr();
            if (s.armState) {
                s.reg[15] = (s.reg[15] & ~3u) + 4;
                return StepJump | 2;
            }
            s.reg[15] = (s.reg[15] & ~1u) + 2;
            return StepRebuild | StepNoTest | 1;
        }
    }
}

template <int Op, bool S>
CpuStep armDpImmediate(uint32_t opcode) {
    // The 4-bit rotate field counts in steps of two, hence the shift by 7 and the mask 0x1E. Low
    // bits 0x4FF give rotate 8 and b = 0xFF000000, so the shifter carry is 1; a rotate of 0 passes
    // the current C flag through.
    const uint32_t rotate = (opcode >> 7) & 0x1E;
    const uint32_t b = rotr(opcode & 0xFF, rotate);
    return dataProcess<Op, S, false>(opcode, b, rotate ? b >> 31 : carryFlag());
}

template <int Op, bool S, int Type>
CpuStep armDpImmediateShift(uint32_t opcode) {
    uint32_t carry;
    const uint32_t b = shiftImmediate<Type>(CpuState.reg[opcode & 15], (opcode >> 7) & 31, carry);
    return dataProcess<Op, S, false>(opcode, b, carry);
}

template <int Op, bool S, int Type>
CpuStep armDpRegisterShift(uint32_t opcode) {
    uint32_t carry;
    const uint32_t b = shiftRegister<Type>(CpuState.reg[opcode & 15], CpuState.reg[(opcode >> 8) & 15], carry);
    return dataProcess<Op, S, true>(opcode, b, carry);
}

template <bool Accumulate, bool S>
CpuStep armMultiply(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // The low 32 bits of a product are the same for signed and unsigned factors, so one handler
    // serves both. The destination is in bits 19..16 here and the addend in bits 15..12, the
    // reverse of data processing.
    uint32_t r = s.reg[opcode & 15] * s.reg[(opcode >> 8) & 15];
    if (Accumulate) r += s.reg[(opcode >> 12) & 15];
    s.reg[(opcode >> 16) & 15] = r;
    if (S) s.flags = flagsNZ(r) | (s.flags & 0x30000000u);
    return 4;
}

template <bool Signed, bool Accumulate, bool S>
CpuStep armMultiplyLong(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t rm = s.reg[opcode & 15], rs = s.reg[(opcode >> 8) & 15];
    const uint32_t lo = (opcode >> 12) & 15, hi = (opcode >> 16) & 15;
    // Both factors are widened before multiplying. With rm = 0xFFFFFFFF and rs = 2 the high word
    // is 0xFFFFFFFF signed (-2) but 1 unsigned; the low word is 0xFFFFFFFE in both. The sum is
    // kept unsigned so that accumulating wraps.
    uint64_t p = Signed ? uint64_t(int64_t(int32_t(rm)) * int64_t(int32_t(rs))) : uint64_t(rm) * rs;
    if (Accumulate) p += (uint64_t(s.reg[hi]) << 32) | s.reg[lo];
    s.reg[lo] = uint32_t(p);
    s.reg[hi] = uint32_t(p >> 32);
    // N is bit 63 and Z needs all 64 bits to be zero, so flagsNZ on one half would not do. C and V
    // are kept.
    if (S) s.flags = (uint32_t(p >> 32) & 0x80000000u) | (p == 0 ? 0x40000000u : 0u) | (s.flags & 0x30000000u);
    return 4;
}

// The CPSR as MRS returns it: without the T bit.
CPU_INLINE uint32_t statusWord() {
    // The status word is put together from separate fields, with bit 7 the inverse of irqEnabled:
    // flags 0x60000000, mode 0x1F and bit 6 clear give 0x6000001F with interrupts enabled and
    // 0x6000009F without.
    const CpuStateRecord& s = CpuState;
    return (s.flags & 0xF0000000u) | (s.cpsrImage & 0x40u) | (s.irqEnabled ? 0u : 0x80u) | (s.mode & 0x1Fu);
}

CpuStep armMrsCpsr(uint32_t opcode) {
    const uint32_t w = statusWord();
    CpuState.reg[(opcode >> 12) & 15] = w;
    CpuState.cpsrImage = w;
    return 1;
}

CpuStep armMrsSpsr(uint32_t opcode) {
    CpuState.reg[(opcode >> 12) & 15] = CpuState.spsr;
    return 1;
}

CPU_INLINE uint32_t fieldMask(uint32_t opcode, bool privileged) {
    // Opcode bits 19..16 each select one byte of the status register. With bits 19 and 16 set the
    // mask is 0xFF0000FF when privileged, but 0xFF000000 in user mode, which can change only the
    // flags byte.
    uint32_t mask = (opcode & (1u << 19)) ? 0xFF000000u : 0u;
    if (privileged) {
        if (opcode & (1u << 16)) mask |= 0x000000FFu;
        if (opcode & (1u << 17)) mask |= 0x0000FF00u;
        if (opcode & (1u << 18)) mask |= 0x00FF0000u;
    }
    return mask;
}

template <bool Immediate>
CPU_INLINE uint32_t msrOperand(uint32_t opcode) {
    return Immediate ? rotr(opcode & 0xFF, (opcode >> 7) & 0x1E) : CpuState.reg[opcode & 15];
}

template <bool Immediate>
CpuStep armMsrCpsr(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // Starting from the live fields makes the unselected bytes keep their values. Bit 5 is absent
    // from this word, so a write that does not select the control byte stays in ARM state.
    uint32_t psr = statusWord();
    s.cpsrImage = psr;
    const uint32_t mask = fieldMask(opcode, s.mode > ModeUser);
    psr = (psr & ~mask) | (msrOperand<Immediate>(opcode) & mask);
    // The bank switch comes before s.mode is replaced, while the old mode can still be read there.
    cpuSwitchBank(psr & 0x1F);
    s.mode = psr & 0x1F;
    s.flags = psr & 0xF0000000u;
    s.cpsrImage = psr;
    s.irqEnabled = (psr & 0x80) ? 0 : 1;
    s.armState = (psr & 0x20) ? 0 : 1;
    // This write may have just unmasked an interrupt that was already pending; ending the slice
    // keeps it from waiting for the slice's normal end.
    if (s.irqEnabled && (s.regIME & 1) && (s.regIE & s.regIF)) return StepEndKeep;
    return 1;
}

template <bool Immediate>
CpuStep armMsrSpsr(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    ++cpuEffectCount;
    // User (0x10) and system (0x1F) mode have no SPSR, so the write is ignored there. The modes
    // that pass are all privileged, hence the fixed true for fieldMask.
    if (s.mode >= ModeFiq && s.mode <= 0x1E) {
        const uint32_t mask = fieldMask(opcode, true);
        s.spsr = (s.spsr & ~mask) | (msrOperand<Immediate>(opcode) & mask);
    }
    return 1;
}

CpuStep armBx(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // The target is read before r15 changes, which keeps BX r15 right. Bit 0 picks the state:
    // 0x08000100 continues in ARM with r15 = 0x08000104, 0x08000101 in Thumb with r15 =
    // 0x08000102.
    const uint32_t target = s.reg[opcode & 15];
    if (!(target & 1)) {
        s.armState = 1;
        s.reg[15] = (target & ~3u) + 4;
        return StepJump | 3;
    }
    s.armState = 0;
    s.reg[15] = (target & ~1u) + 2;
    return StepRebuild | StepNoTest | 2;
}

template <bool Link>
CpuStep armBranch(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t pc = s.reg[15];
    // r15 is 8 ahead of the branch, so pc - 4 is the instruction after it, the return address.
    if (Link) s.reg[14] = pc - 4;
    // Shifting left by 8 and arithmetically right by 6 sign-extends the 24-bit word offset and
    // multiplies it by 4. Offset 0xFFFFFE gives -8, which cancels the 8 that r15 is ahead: a
    // branch to itself, stored as its address plus 4.
    s.reg[15] = pc + (uint32_t(int32_t(opcode << 8) >> 6)) + 4;
    return StepJump | 3;
}

// B with a small negative offset: the jumps back by at most 128 bytes are
// arrivals at a possibly idle loop.
CpuStep armBranchBack(uint32_t opcode) {
    // Must be taken before armBranch overwrites r15.
    const uint32_t jumpAddress = CpuState.reg[15] - 8;
    const CpuStep r = armBranch<false>(opcode);
    // The decode index has already fixed offset bits 23..20 and 3..1 of its low byte's upper
    // nibble; bits 19..8 are not part of the index and are tested here. What passes is an offset
    // of -32 to -1 words.
    if ((opcode & 0xFFF00) != 0xFFF00) return r;
    return r | cpuIdleArrival(jumpAddress);
}

CpuStep armSwi(uint32_t opcode) {
    ++cpuEffectCount;
    swiDispatch(opcode & 0x00FFFFFF);
    // A halt is tested first, so it ends the slice even when stall cycles are also waiting.
    if (CpuState.halted) return StepJump | StepEndZero;
    // A long BIOS call's charged time passes from the end of this slice on.
    if (biosStallCycles) [[unlikely]]
        return StepJump | StepEndKeep | 3;
    return StepJump | 3;
}

// Word and byte transfers: write-back happens before the access.
template <bool P, bool U, bool B, bool W, bool L, bool ImmediateForm>
CPU_INLINE CpuStep singleTransfer(uint32_t opcode, uint32_t offset) {
    CpuStateRecord& s = CpuState;
    const uint32_t rn = (opcode >> 16) & 15, rd = (opcode >> 12) & 15;
    const uint32_t base = s.reg[rn];
    const uint32_t updated = U ? base + offset : base - offset;
    const uint32_t address = P ? updated : base;
    // Post-indexing always writes the base back, whatever W says. In a load with rd equal to rn
    // the loaded value is written later and wins.
    if (!P || W) s.reg[rn] = updated;
    if constexpr (L) {
        const uint32_t v = B ? loadByte(address) : loadWord(address);
        // A word load into r15 jumps, except in the immediate post-indexed form with W set; there,
        // and for bytes, r15 is written like any other register.
        constexpr bool jumps = !B && !(ImmediateForm && !P && W);
        if (jumps && rd == 15) [[unlikely]] {
            s.reg[15] = (v & ~3u) + 4;
            return StepJump | 6;
        }
        s.reg[rd] = v;
        return 3;
    } else {
        if (B)
            memWrite8(address, s.reg[rd] & 0xFF);
        else
            memWrite32(address, s.reg[rd]);
        return storeEnding<B>(2);
    }
}

template <bool P, bool U, bool B, bool W, bool L>
CpuStep armSingleImmediate(uint32_t opcode) {
    return singleTransfer<P, U, B, W, L, true>(opcode, opcode & 0xFFF);
}

template <bool P, bool U, bool B, bool W, bool L, int Type>
CpuStep armSingleRegister(uint32_t opcode) {
    // The shifter's carry is needed only for the call: transfers leave the flags alone.
    uint32_t carry;
    const uint32_t offset = shiftImmediate<Type>(CpuState.reg[opcode & 15], (opcode >> 7) & 31, carry);
    return singleTransfer<P, U, B, W, L, false>(opcode, offset);
}

// The values are opcode bits 6..5, as armEntry derives them.
enum HalfKind { KindHalf = 1, KindSignedByte = 2, KindSignedHalf = 3 };

template <bool P, bool U, bool I, bool W, bool L, int Kind>
CpuStep armHalfTransfer(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // The 8-bit immediate is split around the kind bits: low opcode bits 0x1B4 give 0x10 | 0x4 =
    // 0x14.
    const uint32_t offset = I ? ((opcode >> 4) & 0xF0) | (opcode & 0xF) : s.reg[opcode & 15];
    const uint32_t rn = (opcode >> 16) & 15, rd = (opcode >> 12) & 15;
    const uint32_t base = s.reg[rn];
    const uint32_t updated = U ? base + offset : base - offset;
    const uint32_t address = P ? updated : base;
    if (!P || W) s.reg[rn] = updated;
    if constexpr (L) {
        s.reg[rd] = Kind == KindHalf ? loadHalf(address)
                    : Kind == KindSignedByte ? loadSignedByte(address)
                                             : loadSignedHalf(address);
        return 3;
    } else {
        memWrite16(address, s.reg[rd] & 0xFFFF);
        return storeEnding<false>(4);
    }
}

template <bool B>
CpuStep armSwap(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t address = s.reg[(opcode >> 16) & 15];
    // Address and value are both read before the store, and rd is written last, so rd may be the
    // same register as either of them.
    const uint32_t value = s.reg[opcode & 15];
    const uint32_t old = B ? memRead8(address) : memFastRead32(address);
    if (B)
        memWrite8(address, value & 0xFF);
    else
        memWrite32(address, value);
    s.reg[(opcode >> 12) & 15] = old;
    return storeEnding<B>(1);
}

template <bool P, bool U, bool S, bool W, bool L>
CpuStep armBlockTransfer(uint32_t opcode) {
    if constexpr (!L && P && !U && !S) {
        return cpuStoreMultipleDecrementBefore<W>(opcode);
    } else if constexpr (!L) {
        return cpuStoreMultiple<P, U, S, W>(opcode);
    } else {
        const CpuStep r = cpuLoadMultiple<P, U, S, W>(opcode);
        // The load may have restored a CPSR that selects Thumb. Only the low 32 bits of the step
        // are then kept, joined by the same two marks that armBx returns when it enters Thumb.
        if (!CpuState.armState) return (r & 0xFFFFFFFF) | StepRebuild | StepNoTest;
        return r;
    }
}

// Sub-tables over the template parameters that the decode table separates.
// Index: (op << 1 | S) << 2 | shift type.
template <size_t I> struct PickDpImmediateShift { static constexpr CpuHandler value = &armDpImmediateShift<int(I >> 3), indexBit(I, 2), int(I & 3)>; };
template <size_t I> struct PickDpRegisterShift { static constexpr CpuHandler value = &armDpRegisterShift<int(I >> 3), indexBit(I, 2), int(I & 3)>; };
template <size_t I> struct PickDpImmediate { static constexpr CpuHandler value = &armDpImmediate<int(I >> 1), indexBit(I, 0)>; };
// Index: bits 24..20 of the opcode (P U B W L).
template <size_t I> struct PickSingleImmediate {
    // Post-indexed W = 1 shares the W = 0 handler, except for LDR (its r15 rule differs).
    static constexpr bool w = indexBit(I, 1) && (indexBit(I, 4) || (indexBit(I, 0) && !indexBit(I, 2)));
    // Index 0x03, a post-indexed LDR with W set, keeps w true and so loses the r15 jump; index
    // 0x02, the matching STR, shares the handler of 0x00.
    static constexpr CpuHandler value = &armSingleImmediate<indexBit(I, 4), indexBit(I, 3), indexBit(I, 2), w, indexBit(I, 0)>;
};
// Index: (bits 24..20) << 2 | shift type.
template <size_t I> struct PickSingleRegister {
    // W counts only together with P here: the r15 exception belongs to the immediate form, so
    // post-indexed LDR needs no handler of its own.
    static constexpr CpuHandler value =
        &armSingleRegister<indexBit(I, 6), indexBit(I, 5), indexBit(I, 4), indexBit(I, 6) && indexBit(I, 3), indexBit(I, 2), int(I & 3)>;
};
// Index: (bits 24..20) * 4 + kind (1 halfword, 2 signed byte, 3 signed halfword).
template <size_t I> struct PickHalf {
    static constexpr size_t f = I >> 2;
    // Kind 0 is never looked up, since armEntry yields 1 to 3; it is mapped to 1 just to fill the
    // table with a valid handler.
    static constexpr int kind = (I & 3) ? int(I & 3) : 1;
    static constexpr CpuHandler value =
        &armHalfTransfer<indexBit(f, 4), indexBit(f, 3), indexBit(f, 2), indexBit(f, 4) && indexBit(f, 1), indexBit(f, 0), kind>;
};
template <size_t I> struct PickBlock {
    static constexpr CpuHandler value = &armBlockTransfer<indexBit(I, 4), indexBit(I, 3), indexBit(I, 2), indexBit(I, 1), indexBit(I, 0)>;
};
// Index: bits 22..20 (signed, accumulate, S).
template <size_t I> struct PickMultiplyLong { static constexpr CpuHandler value = &armMultiplyLong<indexBit(I, 2), indexBit(I, 1), indexBit(I, 0)>; };
template <size_t I> struct PickMultiply { static constexpr CpuHandler value = &armMultiply<indexBit(I, 1), indexBit(I, 0)>; };

constexpr auto DpImmediateShift = cpuHandlerTable<PickDpImmediateShift>(std::make_index_sequence<128>());
constexpr auto DpRegisterShift = cpuHandlerTable<PickDpRegisterShift>(std::make_index_sequence<128>());
constexpr auto DpImmediate = cpuHandlerTable<PickDpImmediate>(std::make_index_sequence<32>());
constexpr auto SingleImmediate = cpuHandlerTable<PickSingleImmediate>(std::make_index_sequence<32>());
constexpr auto SingleRegister = cpuHandlerTable<PickSingleRegister>(std::make_index_sequence<128>());
constexpr auto Half = cpuHandlerTable<PickHalf>(std::make_index_sequence<128>());
constexpr auto Block = cpuHandlerTable<PickBlock>(std::make_index_sequence<32>());
constexpr auto MultiplyLong = cpuHandlerTable<PickMultiplyLong>(std::make_index_sequence<8>());
constexpr auto Multiply = cpuHandlerTable<PickMultiply>(std::make_index_sequence<4>());

// The index is opcode bits 27..20 followed by bits 7..4. Opcode 0xE0810182 (ADD r0, r1, r2, LSL
// #3) has hi = 0x08 and lo = 8, so it takes DpImmediateShift[32], whose op is 4, OpAdd.
constexpr CpuHandler armEntry(size_t index) {
    const size_t hi = index >> 4, lo = index & 15;
    if (hi < 0x20) {
        // Multiplies, swaps and halfword transfers must be sorted out before data processing:
        // their odd lo would otherwise read as a shift by register.
        if (lo == 9) {
            if (hi <= 0x03) return Multiply[hi];
            if (hi >= 0x08 && hi <= 0x0F) return MultiplyLong[hi & 7];
            if (hi == 0x10) return &armSwap<false>;
            if (hi == 0x14) return &armSwap<true>;
            return &cpuArmNoOp;
        }
        if (lo == 0xB || lo == 0xD || lo == 0xF) {
            // With L clear only the halfword store exists; the signed kinds are loads.
            if (!(hi & 1) && lo != 0xB) return &cpuArmNoOp;
            return Half[(hi & 0x1F) * 4 + (lo >> 1) - 4];
        }
        // These rows are the comparisons with S clear, which would have no effect; the encoding
        // uses them for status register transfers and BX.
        if (hi == 0x10 || hi == 0x12 || hi == 0x14 || hi == 0x16) {
            if (lo == 0) {
                if (hi == 0x10) return &armMrsCpsr;
                if (hi == 0x12) return &armMsrCpsr<false>;
                if (hi == 0x14) return &armMrsSpsr;
                return &armMsrSpsr<false>;
            }
            if (hi == 0x12 && lo == 1) return &armBx;
            return &cpuArmNoOp;
        }
        const size_t shift = (lo >> 1) & 3;
        return (lo & 1) ? DpRegisterShift[hi * 4 + shift] : DpImmediateShift[hi * 4 + shift];
    }
    if (hi < 0x40) {
        if (hi == 0x30 || hi == 0x34) return &cpuArmNoOp;
        if (hi == 0x32) return &armMsrCpsr<true>;
        if (hi == 0x36) return &armMsrSpsr<true>;
        return DpImmediate[hi & 0x1F];
    }
    if (hi < 0x60) return SingleImmediate[hi & 0x1F];
    if (hi < 0x80) return (lo & 1) ? &cpuArmNoOp : SingleRegister[(hi & 0x1F) * 4 + ((lo >> 1) & 3)];
    if (hi < 0xA0) return Block[hi & 0x1F];
    // Must precede the general branch row, which also covers 0xAF.
    if (hi == 0xAF && lo >= 0xE) return &armBranchBack;
    if (hi < 0xB0) return &armBranch<false>;
    if (hi < 0xC0) return &armBranch<true>;
    if (hi < 0xF0) return &cpuArmNoOp;
    return &armSwi;
}

}  // namespace

// Skips the instruction at a cost of 1, leaving registers and flags unchanged; armEntry uses it
// for each encoding it does not decode.
CpuStep cpuArmNoOp(uint32_t) { return 1; }

// Twelve index bits give 4096 entries. The condition field, bits 31..28, is not among them and the
// handlers here do not test it, so it has to be settled before dispatch.
constinit const std::array<CpuHandler, 4096> armDecodeTable = cpuBuildDecodeTable<4096>(armEntry);
