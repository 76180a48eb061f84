// THUMB-state instruction handlers, generated from templates, the THUMB
// decode table, and the THUMB multiple store into the I/O region.
#include <utility>

#include "bios/bios_work.h"
#include "bios/swi.h"
#include "cpu/cpu_exec.h"

using namespace cpu;

namespace {

// A jump inside THUMB code: reg[15] in the between-instructions form.
CPU_INLINE CpuStep thumbJumpTo(uint32_t target, CpuStep cost) {
    // The form is the next instruction's address + 2, with bit 0 dropped: a target of 0x08000101
    // gives 0x08000102. The cost shares the returned word with the step flags.
    CpuState.reg[15] = (target & ~1u) + 2;
    return StepJump | cost;
}

// For operations that define only N and Z: bits 29 and 28, C and V, come from the old flags.
CPU_INLINE uint32_t keepCV(uint32_t nz) { return nz | (CpuState.flags & 0x30000000u); }

template <int Type>
CpuStep thumbShiftImmediate(uint32_t opcode) {
    // The shifter hands back its carry as 0 or 1, which is moved to bit 29; V in bit 28 survives
    // from the old flags.
    CpuStateRecord& s = CpuState;
    uint32_t carry;
    const uint32_t r = shiftImmediate<Type>(s.reg[(opcode >> 3) & 7], (opcode >> 6) & 31, carry);
    s.reg[opcode & 7] = r;
    s.flags = flagsNZ(r) | (carry << 29) | (s.flags & 0x10000000u);
    return 1;
}

template <bool Immediate, bool Subtract>
CpuStep thumbAddSubtract(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // Both operands are read before the result is written, so the destination may be one of the
    // sources. In the immediate form the register number field is itself the value, 0 to 7.
    const uint32_t a = s.reg[(opcode >> 3) & 7];
    const uint32_t b = Immediate ? (opcode >> 6) & 7 : s.reg[(opcode >> 6) & 7];
    uint32_t nf;
    s.reg[opcode & 7] = Subtract ? subFlags(a, b, nf) : addFlags(a, b, nf);
    s.flags = nf;
    return 1;
}

// MOV, CMP, ADD, SUB with an 8-bit immediate.
template <int Op, int Rd>
CpuStep thumbImmediate(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t imm = opcode & 0xFF;
    uint32_t nf;
    if constexpr (Op == 0) {
        s.reg[Rd] = imm;
        // An 8-bit value can never set N, so only Z varies here; C and V are kept.
        s.flags = keepCV(flagsNZ(imm));
        return 1;
    } else if constexpr (Op == 1) {
        // CMP wants only the flags, so the difference is dropped.
        subFlags(s.reg[Rd], imm, nf);
    } else if constexpr (Op == 2) {
        s.reg[Rd] = addFlags(s.reg[Rd], imm, nf);
    } else {
        s.reg[Rd] = subFlags(s.reg[Rd], imm, nf);
    }
    s.flags = nf;
    return 1;
}

// The order is the opcode's bits 9..6, since PickAlu turns the table index straight into one of
// these values. Reordering them would change the decoding.
enum ThumbAlu {
    AluAnd, AluEor, AluLsl, AluLsr, AluAsr, AluAdc, AluSbc, AluRor,
    AluTst, AluNeg, AluCmp, AluCmn, AluOrr, AluMul, AluBic, AluMvn
};

template <int Op>
CpuStep thumbAlu(uint32_t opcode) {
    // The first switch handles the operations that return by themselves: shifts, arithmetic,
    // comparisons and TST. The rest fall through to the second switch, which shares one ending
    // that stores the result and keeps C and V.
    CpuStateRecord& s = CpuState;
    const uint32_t rd = opcode & 7;
    const uint32_t a = s.reg[rd], b = s.reg[(opcode >> 3) & 7];
    uint32_t nf, carry, r;
    switch (Op) {
    case AluLsl: case AluLsr: case AluAsr: case AluRor:
        // Every instantiation compiles this line, so the selection must name a valid shift for the
        // other operations too; they get Ror but never reach it.
        r = shiftRegister<Op == AluLsl ? Lsl : Op == AluLsr ? Lsr : Op == AluAsr ? Asr : Ror>(a, b, carry);
        s.reg[rd] = r;
        s.flags = flagsNZ(r) | (carry << 29) | (s.flags & 0x10000000u);
        return 2;
    case AluAdc: s.reg[rd] = addWithFlags(a, b, carryFlag(), nf); s.flags = nf; return 1;
    case AluSbc: s.reg[rd] = subWithFlags(a, b, carryFlag(), nf); s.flags = nf; return 1;
    // NEG is 0 - b with the flags of a subtraction: b = 1 gives 0xFFFFFFFF.
    case AluNeg: s.reg[rd] = subFlags(0, b, nf); s.flags = nf; return 1;
    case AluCmp: subFlags(a, b, nf); s.flags = nf; return 1;
    case AluCmn: addFlags(a, b, nf); s.flags = nf; return 1;
    case AluTst: s.flags = keepCV(flagsNZ(a & b)); return 1;
    default: break;
    }
    switch (Op) {
    case AluAnd: r = a & b; break;
    case AluEor: r = a ^ b; break;
    case AluOrr: r = a | b; break;
    // Keeps the low 32 bits of the product, which are the same for signed and unsigned operands.
    case AluMul: r = a * b; break;
    case AluBic: r = a & ~b; break;
    default: r = ~b; break;
    }
    s.reg[rd] = r;
    s.flags = keepCV(flagsNZ(r));
    return 1;
}

// High-register ADD (0), CMP (1), MOV (2) and BX (3).
template <int Op, bool H1, bool H2>
CpuStep thumbHighRegister(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // The destination number is split, with its top bit in H1, while the source number is the four
    // adjacent bits 6..3 and needs no joining.
    const uint32_t rd = (opcode & 7) | (H1 ? 8 : 0);
    const uint32_t value = s.reg[(opcode >> 3) & 15];
    if constexpr (Op == 1) {
        uint32_t nf;
        subFlags(s.reg[rd], value, nf);
        s.flags = nf;
        return 1;
    } else if constexpr (Op == 3) {
        // Bit 0 of the target selects the state. Set, execution stays in THUMB.
        if (value & 1) return thumbJumpTo(value, 3);
        s.armState = 1;
        // ARM's form between instructions is the next address + 4: a target of 0x08000200 gives
        // 0x08000204. armState changes along with it, because the two states read r15 differently.
        s.reg[15] = (value & ~3u) + 4;
        return StepRebuild | StepNoTest;
    } else {
        // Unlike the low-register forms, ADD and MOV leave the flags alone here.
        const uint32_t r = Op == 0 ? s.reg[rd] + value : value;
        if constexpr (!H1) {
            s.reg[rd] = r;
            return 1;
        } else {
            // Writing r15 is a jump that stays in THUMB whatever bit 0 says. Without H1 the
            // destination is at most r7, so that branch needs no such test.
            if (rd == 15) return thumbJumpTo(r, 2);
            s.reg[rd] = r;
            return 2;
        }
    }
}

// The literal is read at (r15 AND NOT 3) + imm8 x 4, mapped through the
// table so that a pool at a buffer's end wraps inside the buffer.
template <int Rd>
CpuStep thumbLoadPcRelative(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // An instruction at 0x08000102 sees r15 = 0x08000106, aligned to 0x08000104; imm8 = 3 then
    // reads 0x08000110.
    s.reg[Rd] = blockLoad((s.reg[15] & ~3u) + (opcode & 0xFF) * 4);
    return 3;
}

// Op: opcode bits 11..9 (STR, STRH, STRB, LDSB, LDR, LDRH, LDRB, LDSH).
template <int Op>
CPU_INLINE CpuStep thumbTransfer(uint32_t rd, uint32_t address) {
    // Op is a template constant, so each instantiation comes down to one case. Loads return a
    // plain cost of 3, while stores pass their cost of 2 through storeEnding; a store added here
    // must end the same way.
    CpuStateRecord& s = CpuState;
    switch (Op) {
    case 0: memWrite32(address, s.reg[rd]); return storeEnding<false>(2);
    case 1: memWrite16(address, s.reg[rd] & 0xFFFF); return storeEnding<false>(2);
    case 2: memWrite8(address, s.reg[rd] & 0xFF); return storeEnding<true>(2);
    case 3: s.reg[rd] = loadSignedByte(address); return 3;
    case 4: s.reg[rd] = loadWord(address); return 3;
    case 5: s.reg[rd] = loadHalf(address); return 3;
    case 6: s.reg[rd] = loadByte(address); return 3;
    default: s.reg[rd] = loadSignedHalf(address); return 3;
    }
}

template <int Op, int Ro>
CpuStep thumbRegisterOffset(uint32_t opcode) {
    // The sum wraps at 32 bits, so an offset register holding a negative number reaches below the
    // base.
    return thumbTransfer<Op>(opcode & 7, CpuState.reg[(opcode >> 3) & 7] + CpuState.reg[Ro]);
}

// STR, LDR, STRB, LDRB with a 5-bit immediate.
template <bool B, bool L>
CpuStep thumbImmediateOffset(uint32_t opcode) {
    // Word offsets count words and reach 124 bytes; byte offsets are unscaled and reach 31. The
    // numbers 6, 2, 4 and 0 below are thumbTransfer's operation codes.
    const uint32_t imm = (opcode >> 6) & 31;
    const uint32_t address = CpuState.reg[(opcode >> 3) & 7] + (B ? imm : imm * 4);
    return thumbTransfer<B ? (L ? 6 : 2) : (L ? 4 : 0)>(opcode & 7, address);
}

template <bool L>
CpuStep thumbHalfImmediate(uint32_t opcode) {
    // The offset counts halfwords, so it reaches 62 bytes.
    const uint32_t address = CpuState.reg[(opcode >> 3) & 7] + ((opcode >> 6) & 31) * 2;
    return thumbTransfer<L ? 5 : 1>(opcode & 7, address);
}

template <bool L, int Rd>
CpuStep thumbSpRelative(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // The offset is unsigned and counts words: up to 1020 bytes above the stack pointer.
    const uint32_t address = s.reg[13] + (opcode & 0xFF) * 4;
    if constexpr (L) {
        s.reg[Rd] = memFastRead32(address);
        return 3;
    } else {
        memWrite32(address, s.reg[Rd]);
        return storeEnding<false>(2);
    }
}

template <bool Sp, int Rd>
CpuStep thumbAddPcSp(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // Only r15 is aligned down to a word, as in thumbLoadPcRelative; r13 is used as it stands. The
    // flags do not change.
    s.reg[Rd] = (Sp ? s.reg[13] : (s.reg[15] & ~3u)) + (opcode & 0xFF) * 4;
    return 3;
}

CpuStep thumbAddSp(uint32_t opcode) {
    // The offset is sign and magnitude, not two's complement: bit 7 is the sign and the low seven
    // bits count words. A low byte of 0x82 subtracts 8.
    const uint32_t offset = (opcode & 0x7F) * 4;
    CpuState.reg[13] += (opcode & 0x80) ? 0u - offset : offset;
    return 1;
}

template <bool R>
CpuStep thumbPush(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t base = s.reg[13];
    // A stack pointer in the lowest 16 MB makes the whole instruction do nothing: no store, no
    // change of r13, cost 1. thumbPop and thumbMultiple have the same rule.
    if ((base >> 24) == 0) return 1;
    uint32_t address = base;
    // Stores run downward from r14 and then r7 to r0, so the lowest register ends at the lowest
    // address, where thumbPop starts. With r13 = 0x03007F00, pushing r0, r4 and r14 puts r14 at
    // 0x03007EFC, r4 at 0x03007EF8 and r0 at 0x03007EF4, the new r13.
    if (R) {
        address -= 4;
        blockStore(address, s.reg[14]);
    }
    for (int i = 7; i >= 0; --i) {
        if (opcode & (1u << i)) {
            address -= 4;
            blockStore(address, s.reg[i]);
        }
    }
    s.reg[13] = address;
    // The count covers r0 to r7 only; r14 adds nothing to the cost.
    return 2 + regCountTable[opcode & 0xFF];
}

template <bool R>
CpuStep thumbPop(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    uint32_t address = s.reg[13];
    if ((address >> 24) == 0) return 1;
    // Walks upward from r13, the reverse of thumbPush.
    for (uint32_t i = 0; i < 8; ++i) {
        if (opcode & (1u << i)) {
            s.reg[i] = blockLoad(address);
            address += 4;
        }
    }
    const CpuStep n = regCountTable[opcode & 0xFF];
    if (R) {
        const uint32_t target = blockLoad(address);
        // r13 must pass the return address as well before the jump. Bit 0 of the popped word is
        // ignored, so this return stays in THUMB.
        s.reg[13] = address + 4;
        return thumbJumpTo(target, 4 + 2 * n);
    }
    s.reg[13] = address;
    return 2 + 2 * n;
}

template <bool L, int Rb>
CpuStep thumbMultiple(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    const uint32_t base = s.reg[Rb];
    if ((base >> 24) == 0) return 1;
    const uint32_t n = regCountTable[opcode & 0xFF];
    if constexpr (!L) {
        // Stores whose base lies in the I/O region take a separate routine, with its own
        // write-back timing and a flat cost of 2 whatever the register count.
        if ((base >> 24) == 0x04) {
            thumbStoreMultipleIo(opcode, Rb);
            return 2;
        }
    }
    // The running address is a copy, so loading the base register midway does not disturb the
    // later transfers. An empty list moves nothing, leaves the base unchanged and costs 2.
    uint32_t address = base;
    for (uint32_t i = 0; i < 8; ++i) {
        if (opcode & (1u << i)) {
            if (L)
                s.reg[i] = blockLoad(address);
            else
                blockStore(address, s.reg[i]);
            address += 4;
        }
    }
    // A load whose list includes the base keeps the loaded value, so write-back is skipped. A
    // store writes back only after the loop, so a base in the list is stored with its old value.
    if (!L || !(opcode & (1u << Rb))) s.reg[Rb] = base + 4 * n;
    return L ? 2 + 2 * n : 2 + n;
}

template <int Cond>
CpuStep thumbConditionalBranch(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    if (!conditionHolds<Cond>(s.flags)) return 1;
    // Moving the low byte to the top and shifting back by one less sign-extends and doubles it in
    // one go: 0x80 becomes -256. It is added to r15, which is the branch's own address + 4.
    return thumbJumpTo(s.reg[15] + uint32_t(int32_t(opcode << 24) >> 23), 3);
}

CpuStep thumbBranch(uint32_t opcode) {
    // The same sign-extend-and-double step for an 11-bit offset, giving -2048 to +2046 bytes.
    return thumbJumpTo(CpuState.reg[15] + uint32_t(int32_t(opcode << 21) >> 20), 3);
}

// The jumps back by at most 128 bytes (the table routes only those and the
// jump to the next instruction here) are arrivals at a possibly idle loop.
template <int Cond>
CpuStep thumbConditionalBranchBack(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    if (!conditionHolds<Cond>(s.flags)) return 1;
    // An offset of -2 from r15 is the instruction right after the branch, so no loop is closed and
    // the idle check is skipped.
    if ((opcode & 0xFF) == 0xFF) return thumbJumpTo(s.reg[15] - 2, 3);
    // The branch's own address, taken before thumbJumpTo overwrites r15.
    const uint32_t jumpAddress = s.reg[15] - 4;
    return thumbJumpTo(s.reg[15] + uint32_t(int32_t(opcode << 24) >> 23), 3) | cpuIdleArrival(jumpAddress);
}

CpuStep thumbBranchBack(uint32_t opcode) {
    // As in thumbConditionalBranchBack, the branch's address has to be saved before the jump
    // changes r15.
    const uint32_t jumpAddress = CpuState.reg[15] - 4;
    return thumbJumpTo(CpuState.reg[15] + uint32_t(int32_t(opcode << 21) >> 20), 3) | cpuIdleArrival(jumpAddress);
}

CpuStep thumbLinkHigh(uint32_t opcode) {
    // First half of a long branch with link: the sign-extended 11-bit field is scaled by 4096 and
    // added to r15. r14 carries this partial target to thumbLinkLow, so it must survive between
    // the two.
    CpuState.reg[14] = CpuState.reg[15] + uint32_t(int32_t(opcode << 21) >> 9);
    return 2;
}

CpuStep thumbLinkLow(uint32_t opcode) {
    CpuStateRecord& s = CpuState;
    // The target has to be formed before r14 is replaced by the return address. For a pair at
    // 0x08000100 with a high part of 0 and a low part of 2, r14 arrives as 0x08000104, the target
    // is 0x08000108 and r14 becomes 0x08000105.
    const uint32_t target = s.reg[14] + (opcode & 0x7FF) * 2;
    // The set bit 0 makes a later BX through r14 return to THUMB.
    s.reg[14] = (s.reg[15] - 2) | 1;
    return thumbJumpTo(target, 2);
}

CpuStep thumbSwi(uint32_t opcode) {
    ++cpuEffectCount;
    // The call may halt the processor, leave stall cycles or change the state, so the tests below
    // read what it left behind. Halting is tested first and wins over the others.
    swiDispatch(opcode & 0xFF);
    if (CpuState.halted) return StepRebuild | StepEndZero;
    if (biosStallCycles) [[unlikely]]
        return StepRebuild | StepEndKeep | 3;
    // This handler runs in THUMB, so ARM state here means that the call itself switched over.
    if (CpuState.armState) return StepRebuild | StepNoTest;
    return StepRebuild | 3;
}

// Each Pick template turns a table index into template arguments, so its bit layout must match the
// opcode bits that thumbEntry uses as the index. Here the upper two bits are the operation and the
// lower three the register.
template <size_t I> struct PickImmediate { static constexpr CpuHandler value = &thumbImmediate<int(I >> 3), int(I & 7)>; };
template <size_t I> struct PickAlu { static constexpr CpuHandler value = &thumbAlu<int(I)>; };
// Index bits 3..2 are the operation, bit 1 is H1 and bit 0 is H2, the same layout as h in
// thumbEntry.
template <size_t I> struct PickHighRegister { static constexpr CpuHandler value = &thumbHighRegister<int(I >> 2), indexBit(I, 1), indexBit(I, 0)>; };
template <size_t I> struct PickLoadPc { static constexpr CpuHandler value = &thumbLoadPcRelative<int(I)>; };
template <size_t I> struct PickRegisterOffset { static constexpr CpuHandler value = &thumbRegisterOffset<int(I >> 3), int(I & 7)>; };
template <size_t I> struct PickSpRelative { static constexpr CpuHandler value = &thumbSpRelative<indexBit(I, 3), int(I & 7)>; };
template <size_t I> struct PickAddPcSp { static constexpr CpuHandler value = &thumbAddPcSp<indexBit(I, 3), int(I & 7)>; };
template <size_t I> struct PickMultiple { static constexpr CpuHandler value = &thumbMultiple<indexBit(I, 3), int(I & 7)>; };
template <size_t I> struct PickConditional { static constexpr CpuHandler value = &thumbConditionalBranch<int(I)>; };
template <size_t I> struct PickConditionalBack { static constexpr CpuHandler value = &thumbConditionalBranchBack<int(I)>; };

constexpr auto Immediate = cpuHandlerTable<PickImmediate>(std::make_index_sequence<32>());
constexpr auto Alu = cpuHandlerTable<PickAlu>(std::make_index_sequence<16>());
constexpr auto HighRegister = cpuHandlerTable<PickHighRegister>(std::make_index_sequence<16>());
constexpr auto LoadPc = cpuHandlerTable<PickLoadPc>(std::make_index_sequence<8>());
constexpr auto RegisterOffset = cpuHandlerTable<PickRegisterOffset>(std::make_index_sequence<64>());
constexpr auto SpRelative = cpuHandlerTable<PickSpRelative>(std::make_index_sequence<16>());
constexpr auto AddPcSp = cpuHandlerTable<PickAddPcSp>(std::make_index_sequence<16>());
constexpr auto Multiple = cpuHandlerTable<PickMultiple>(std::make_index_sequence<16>());
// Only 14 conditions have entries, because thumbEntry handles 0xE and 0xF before it indexes either
// table.
constexpr auto Conditional = cpuHandlerTable<PickConditional>(std::make_index_sequence<14>());
constexpr auto ConditionalBack = cpuHandlerTable<PickConditionalBack>(std::make_index_sequence<14>());

// index = opcode bits 15..6.
constexpr CpuHandler thumbEntry(size_t index) {
    // Puts the index back at its opcode position with the low six bits zero, so the tests below
    // use ordinary opcode bit numbers. For example, 0xB500 has index 0x2D4, lands in case 5 and
    // yields thumbPush<true>.
    const size_t op = index << 6;
    switch (op >> 13) {
    case 0:
        switch ((op >> 11) & 3) {
        case 0: return &thumbShiftImmediate<Lsl>;
        case 1: return &thumbShiftImmediate<Lsr>;
        case 2: return &thumbShiftImmediate<Asr>;
        default:
            // Bit 10 selects the immediate form and bit 9 subtraction.
            if (indexBit(op, 10)) return indexBit(op, 9) ? &thumbAddSubtract<true, true> : &thumbAddSubtract<true, false>;
            return indexBit(op, 9) ? &thumbAddSubtract<false, true> : &thumbAddSubtract<false, false>;
        }
    case 1: return Immediate[(op >> 8) & 31];
    case 2:
        // The tests peel off one form at a time from bit 12 downward, so their order matters: bit
        // 11 means a literal load only once bit 12 is known to be clear.
        if (indexBit(op, 12)) return RegisterOffset[(op >> 6) & 63];
        if (indexBit(op, 11)) return LoadPc[(op >> 8) & 7];
        if (!indexBit(op, 10)) return Alu[(op >> 6) & 15];
        {
            const size_t h = (op >> 6) & 15;  // op, H1, H2
            // ADD with neither high bit, and BX with H1 set, do nothing.
            if (h == 0 || h == 14 || h == 15) return &cpuThumbNoOp;
            return HighRegister[h];
        }
    case 3:
        if (indexBit(op, 12)) return indexBit(op, 11) ? &thumbImmediateOffset<true, true> : &thumbImmediateOffset<true, false>;
        return indexBit(op, 11) ? &thumbImmediateOffset<false, true> : &thumbImmediateOffset<false, false>;
    case 4:
        if (!indexBit(op, 12)) return indexBit(op, 11) ? &thumbHalfImmediate<true> : &thumbHalfImmediate<false>;
        return SpRelative[(op >> 8) & 15];
    case 5:
        if (!indexBit(op, 12)) return AddPcSp[(op >> 8) & 15];
        // The sign of the stack adjustment is in bit 7, which thumbAddSp reads itself, so one
        // entry serves both directions.
        switch ((op >> 8) & 15) {
        case 0x0: return &thumbAddSp;
        case 0x4: return &thumbPush<false>;
        case 0x5: return &thumbPush<true>;
        case 0xC: return &thumbPop<false>;
        case 0xD: return &thumbPop<true>;
        default: return &cpuThumbNoOp;
        }
    case 6:
        if (!indexBit(op, 12)) return Multiple[(op >> 8) & 15];
        {
            const size_t cond = (op >> 8) & 15;
            if (cond == 0xE) return &cpuThumbNoOp;
            if (cond == 0xF) return &thumbSwi;
            // With both top offset bits set the byte is 0xC0 to 0xFF, a distance of -128 to -2
            // bytes from r15.
            return ((op >> 6) & 3) == 3 ? ConditionalBack[cond] : Conditional[cond];
        }
    default:
        switch ((op >> 11) & 3) {
        // Five set bits at the top of the 11-bit offset select the same range of -128 to -2 bytes.
        case 0: case 1: return ((op >> 6) & 31) == 31 ? &thumbBranchBack : &thumbBranch;
        case 2: return &thumbLinkHigh;
        default: return &thumbLinkLow;
        }
    }
}

}  // namespace

// Stands in for the encodings that thumbEntry gives no operation; it changes no state and costs 1.
CpuStep cpuThumbNoOp(uint32_t) { return 1; }

// Stores each word through memWrite32 and returns the register count, which thumbMultiple ignores.
// With an empty list it writes nothing and leaves the base as it was.
uint32_t thumbStoreMultipleIo(uint32_t opcode, uint32_t rb) {
    CpuStateRecord& s = CpuState;
    uint32_t address = s.reg[rb];
    const uint32_t n = regCountTable[opcode & 0xFF];
    const uint32_t final = address + 4 * n;
    bool first = true;
    for (uint32_t i = 0; i < 8; ++i) {
        if (opcode & (1u << i)) {
            memWrite32(address & ~3u, s.reg[i]);
            address += 4;
            // Write-back comes right after the first store, so a base that is not first in the
            // list is stored with its final value. Storing r0 and r1 through r1 = 0x040000B0
            // writes 0x040000B8 as the second word; had the base been first, its old value would
            // go out.
            if (first) s.reg[rb] = final;
            first = false;
        }
    }
    return n;
}

// Indexed by the opcode shifted right by 6, hence 1024 entries. constinit makes the compiler build
// it, so it is ready before any start-up code runs.
constinit const std::array<CpuHandler, 1024> thumbDecodeTable = cpuBuildDecodeTable<1024>(thumbEntry);
