// The translator: decodes a guest block once (ARM or THUMB) and emits x86-64
// that runs it. The common instructions become host code, with guest r0-r4
// in host registers; every other runs through the interpreter's own handler
// for its encoding, called with the opcode as an immediate, r15 set as the
// handler expects. Conditions are tested inline, and the costs are taken
// from the budget without a test between the instructions, except in a
// block's counted form, which tests after each.
#include <xbyak/xbyak.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <type_traits>
#include <vector>

#include "cpu/recompiler/recomp.h"
#include "cpu/recompiler/recomp_internal.h"

namespace {

// What the block builder needs to know of one instruction.
struct InstrInfo {
    // Kept even for instructions that get a native form: nativeLoad, nativeStore and blockTransfer
    // call it on their slow paths.
    CpuHandler handler;
    bool ends;      // may write r15, jump, change state or mode: the block ends after it
    // handlerCall and blockTransfer emit the test of the result's upper half only where this is
    // set. Without it the whole 64-bit result is taken from the budget as a cost, so a handler
    // that can return ending bits must have it set.
    bool mayEnd;    // may hand back ending bits (stores, MSR, block transfers)
    bool store;     // may write memory: the block ends after it if it wrote code
    bool never;     // condition NV: never runs, costs 1
    // recompTranslate adds these up, without the last instruction, into maxPrefix, which is tested
    // at the chain entry. A value that is too low lets the budget run out in the middle of a
    // block, where nothing tests it.
    int maxCost;    // the most cycles it can charge without ending bits
};

using InfoList = InstrInfo[RecompMaxInstructions];

uint32_t popcount(uint32_t v) { return uint32_t(__builtin_popcount(v)); }

// Classifies by hi (bits 27-20) and lo (bits 7-4), the same twelve bits that index the decode
// table. LDR R2,[R1,#4] is E5912004: hi 0x59, lo 0, so entry 0x590. The branches below go from the
// lowest hi upwards, and what none of them refines keeps the defaults: no ending, cost 1.
InstrInfo armInfo(uint32_t op) {
    const uint32_t hi = (op >> 20) & 0xFF, lo = (op >> 4) & 0xF;
    const uint32_t rd = (op >> 12) & 15, rn = (op >> 16) & 15;
    InstrInfo info{armDecodeTable[hi * 16 + lo], false, false, false, false, 1};
    if ((op >> 28) == 0xF) {
        info.never = true;
        return info;
    }
    const bool p = (hi >> 4) & 1, w = (hi >> 1) & 1, l = hi & 1;
    if (hi < 0x20) {
        // Multiplies and swaps share lo 9. The multiplies keep their destination in bits 19-16, so
        // it is rn that is compared with 15 here; the long ones have a second destination in bits
        // 15-12 and test both fields.
        if (lo == 9) {
            if (hi <= 0x03) {
                info.ends = rn == 15;
                info.maxCost = 4;
            } else if (hi >= 0x08 && hi <= 0x0F) {
                info.ends = rn == 15 || rd == 15;
                info.maxCost = 4;
            } else if (hi == 0x10 || hi == 0x14) {
                info.ends = rd == 15;
                info.store = info.mayEnd = true;
            }
            return info;
        }
        if (lo == 0xB || lo == 0xD || lo == 0xF) {
            if (!l && lo != 0xB) return info;
            // Post-indexed forms (P clear) always write the base back, pre-indexed ones only with
            // W. Either way a base of r15 is a jump, just as a load into r15 is.
            info.ends = (l && rd == 15) || ((!p || w) && rn == 15);
            info.store = info.mayEnd = !l;
            info.maxCost = l ? 3 : 4;
            return info;
        }
        // The four compare opcodes with S clear are not compares but the status register transfers
        // and BX, so they have to be sorted out before the data processing below.
        if (hi == 0x10 || hi == 0x12 || hi == 0x14 || hi == 0x16) {
            if (lo == 0) {
                if (hi == 0x12) info.ends = info.mayEnd = true;        // MSR CPSR
                else if (hi != 0x16) info.ends = rd == 15;             // MRS
            } else if (hi == 0x12 && lo == 1) {
                info.ends = info.mayEnd = true;                        // BX
                info.maxCost = 3;
            }
            return info;
        }
        // Opcodes 8 to 11 (TST, TEQ, CMP, CMN) have no destination, so 15 in the rd field does not
        // end the block for them.
        const uint32_t aluOp = (hi >> 1) & 15;
        info.ends = rd == 15 && (aluOp < 8 || aluOp > 11);
        info.mayEnd = info.ends;
        // Bit 4 set means that the shift amount comes from a register, which costs one cycle more.
        info.maxCost = (lo & 1) ? 2 : 1;
        return info;
    }
    if (hi < 0x40) {
        if (hi == 0x30 || hi == 0x34) return info;
        if (hi == 0x32) info.ends = info.mayEnd = true;
        if (hi == 0x32 || hi == 0x36) return info;
        const uint32_t aluOp = (hi >> 1) & 15;
        info.ends = info.mayEnd = rd == 15 && (aluOp < 8 || aluOp > 11);
        return info;
    }
    if (hi < 0x80) {
        // A register offset with bit 4 set is no load or store, so it keeps the default info.
        if (hi >= 0x60 && (lo & 1)) return info;
        info.ends = (l && rd == 15) || ((!p || w) && rn == 15);
        info.mayEnd = info.ends || !l;
        info.store = !l;
        info.maxCost = l ? 3 : 2;
        return info;
    }
    if (hi < 0xA0) {
        const uint32_t list = op & 0xFFFF;
        const bool s = (hi >> 2) & 1;
        info.ends = (l && (list & 0x8000)) || (w && rn == 15);
        info.mayEnd = true;
        info.store = !l;
        // The word count plus 2. A load with both S and W set may charge two more, so the larger
        // figure is used for the bound.
        info.maxCost = (l && s && w ? 4 : 2) + int(popcount(list));
        return info;
    }
    info.maxCost = 3;
    if (hi < 0xC0 || hi >= 0xF0) {
        info.ends = info.mayEnd = true;  // B, BL, SWI
        info.store = hi >= 0xF0;
    }
    return info;
}

// Sorts by the top three bits. Groups 0 and 1 (immediate shifts, three-operand ADD and SUB, and
// the 8-bit immediate forms) need nothing beyond the defaults: cost 1 and no ending.
InstrInfo thumbInfo(uint32_t op) {
    InstrInfo info{thumbDecodeTable[op >> 6], false, false, false, false, 1};
    switch (op >> 13) {
    case 2:
        if (op & 0x1000) {
            info.store = info.mayEnd = ((op >> 9) & 7) <= 2;
            info.maxCost = info.store ? 2 : 3;
        } else if (op & 0x800) {
            info.maxCost = 3;  // LDR PC-relative
        } else if (!(op & 0x400)) {
            const uint32_t aluOp = (op >> 6) & 15;
            // The four shifts by a register (LSL, LSR, ASR, ROR) cost one more than the other ALU
            // operations. thumbNative leaves the same four to the handlers.
            if (aluOp == 2 || aluOp == 3 || aluOp == 4 || aluOp == 7) info.maxCost = 2;
        } else {
            const uint32_t h = (op >> 6) & 15;
            if (h == 0 || h == 14 || h == 15) break;
            // Bits 9-8 choose the operation: 0 ADD, 1 CMP, 2 MOV, 3 BX. Bit 7 (h & 2) extends the
            // destination to r8-r15, so ADD and MOV can write r15 and end the block, while CMP
            // cannot.
            const uint32_t kind = h >> 2;
            const uint32_t rd = (op & 7) | ((h & 2) ? 8 : 0);
            if (kind == 3 || ((kind == 0 || kind == 2) && rd == 15)) info.ends = info.mayEnd = true;
            info.maxCost = kind == 3 ? 3 : (kind != 1 && (h & 2)) ? 2 : 1;
        }
        break;
    case 3:
    case 4:
        info.store = info.mayEnd = !(op & 0x800);
        info.maxCost = info.store ? 2 : 3;
        break;
    case 5:
        if (op & 0x1000) {
            const uint32_t sub = (op >> 8) & 15;
            const int n = int(popcount(op & 0xFF));
            if (sub == 4 || sub == 5) {
                info.store = true;
                info.maxCost = 2 + n;
            } else if (sub == 0xC || sub == 0xD) {
                info.ends = info.mayEnd = sub == 0xD;
                // n counts the low registers alone. POP {R0,R1} is bounded by 2 + 4 = 6, and POP
                // {R0,R1,PC} by 8, the extra 2 covering the jump.
                info.maxCost = (sub == 0xD ? 4 : 2) + 2 * n;
            }
        } else {
            info.maxCost = 3;
        }
        break;
    case 6:
        if (!(op & 0x1000)) {
            const int n = int(popcount(op & 0xFF));
            info.store = !(op & 0x800);
            info.maxCost = info.store ? 2 + n : 2 + 2 * n;
        } else if (((op >> 8) & 15) != 0xE) {
            info.ends = info.mayEnd = true;  // conditional branch, SWI
            info.store = ((op >> 8) & 15) == 0xF;
            info.maxCost = 3;
        }
        break;
    case 7:
        // Value 2 is the first half of BL, which only writes r14. The block must go on after it so
        // that staticBranch can see both halves and work out the target.
        if (((op >> 11) & 3) != 2) info.ends = info.mayEnd = true;
        info.maxCost = 3;
        break;
    default:
        break;
    }
    return info;
}

// Flags an instruction reads and writes for sure (N 8, Z 4, C 2, V 1), for
// the flags that a later instruction of the block overwrites before anything
// reads them: those are not computed. Everything that is not one of the
// native forms, may leave the block or is conditional counts as reading all
// and writing none.
struct FlagUse {
    uint8_t reads, writes;
};
constexpr uint8_t AllFlags = 15;

// One mask for each condition, in pairs because a condition and its inverse read the same flags.
// HI and LS (8 and 9) read C and Z, giving 2 + 4 = 6; GT and LE read N, Z and V, giving 13. AL
// reads nothing.
uint8_t conditionReads(uint32_t cond) {
    static const uint8_t reads[15] = {4, 4, 2, 2, 8, 8, 1, 1, 6, 6, 9, 9, 13, 13, 0};
    return cond < 15 ? reads[cond] : 0;
}

// The multiplies the translator emits: MUL, MLA, UMULL, UMLAL, SMULL and
// SMLAL with no r15 destination (those end the block through the handler).
bool armMultiplyFits(uint32_t op) {
    const uint32_t hi = (op >> 20) & 0xFF;
    if ((op >> 28) == 0xF || ((op >> 4) & 0xF) != 9) return false;
    if (hi <= 0x03) return ((op >> 16) & 15) != 15;
    return hi >= 0x08 && hi <= 0x0F && ((op >> 16) & 15) != 15 && ((op >> 12) & 15) != 15;
}

// Data processing whose second operand is a register shifted by a register.
bool armRegisterShift(uint32_t op) {
    const uint32_t hi = (op >> 20) & 0xFF, lo = (op >> 4) & 0xF;
    return hi < 0x20 && (lo & 9) == 1;
}

bool armDataProcessingFits(uint32_t op) {
    const uint32_t hi = (op >> 20) & 0xFF, lo = (op >> 4) & 0xF;
    const bool immediate = hi >= 0x20;
    if (hi >= 0x40) return false;
    if (!immediate && (hi == 0x10 || hi == 0x12 || hi == 0x14 || hi == 0x16)) return false;
    if (!immediate && (lo & 1)) {
        // By a register: none of r15 (the handler's reads and its r15 write differ).
        if ((lo & 8) || ((op >> 12) & 15) == 15 || ((op >> 16) & 15) == 15 || (op & 15) == 15 || ((op >> 8) & 15) == 15)
            return false;
        return true;
    }
    if (immediate && (hi == 0x30 || hi == 0x32 || hi == 0x34 || hi == 0x36)) return false;
    const uint32_t aluOp = (hi >> 1) & 15;
    if ((aluOp < 8 || aluOp > 11) && ((op >> 12) & 15) == 15) return false;
    return immediate || ((op >> 7) & 31) != 0 || ((op >> 5) & 3) == 0;
}

FlagUse armFlagUse(uint32_t op) {
    const uint32_t cond = op >> 28;
    if (cond == 0xF) return {0, 0};
    if (!armDataProcessingFits(op)) return {AllFlags, 0};
    const uint32_t hi = (op >> 20) & 0xFF, aluOp = (hi >> 1) & 15;
    uint8_t reads = conditionReads(cond), writes = 0;
    if (aluOp >= 5 && aluOp <= 7) reads |= 2;
    if (hi & 1) {
        const bool logic = aluOp <= 1 || (aluOp >= 8 && aluOp <= 9) || aluOp >= 12;
        bool carry = true;
        if (hi >= 0x20) carry = ((op >> 8) & 15) != 0;
        else if (!armRegisterShift(op)) carry = ((op >> 7) & 31) != 0;
        else if (logic) reads |= 2;  // a shift by 0 keeps C
        writes = logic ? uint8_t(12 | (carry ? 2 : 0)) : AllFlags;
    }
    return {reads, cond == 0xE ? writes : uint8_t(0)};
}

FlagUse thumbFlagUse(uint32_t op) {
    switch (op >> 11) {
    case 0: case 1: case 2: {
        const uint32_t amount = (op >> 6) & 31;
        if (amount == 0 && (op >> 11) != 0) return {AllFlags, 0};
        return {0, uint8_t(amount ? 14 : 12)};
    }
    case 3: case 5: case 6: case 7: return {0, AllFlags};
    case 4: return {0, 12};
    case 8:
        if (op & 0x400) {
            const uint32_t h = (op >> 6) & 15, kind = h >> 2;
            if (h == 0 || kind == 3) return {AllFlags, 0};
            return {0, kind == 1 ? AllFlags : uint8_t(0)};
        }
        switch ((op >> 6) & 15) {
        case 2: case 3: case 4: case 7: return {2, 14};  // shifts by a register: C kept by 0
        case 5: case 6: return {2, AllFlags};
        case 9: case 10: case 11: return {0, AllFlags};
        default: return {0, 12};
        }
    case 9: case 20: case 21: case 30: return {0, 0};
    case 22: return ((op >> 8) & 7) == 0 ? FlagUse{0, 0} : FlagUse{AllFlags, 0};
    default:
        // Loads read no flags; everything else (stores may leave the block) reads all.
        if ((op >> 13) == 3 || (op >> 12) == 8 || (op >> 12) == 9) return {uint8_t((op & 0x800) ? 0 : AllFlags), 0};
        if ((op >> 12) == 5) return {uint8_t(((op >> 9) & 7) >= 3 ? 0 : AllFlags), 0};
        return {AllFlags, 0};
    }
}

using namespace Xbyak::util;

constexpr int regField(uint32_t i) { return int(offsetof(CpuStateRecord, reg) + 4 * i); }
constexpr int Reg15 = regField(15);
constexpr int FlagsField = int(offsetof(CpuStateRecord, flags));
constexpr int CondField = int(offsetof(CpuStateRecord, condTable));

// N Z C V in their flag positions from the host's flags word (CF bit 0, ZF
// bit 6, SF bit 7, OF bit 11) after an addition (C is CF) or a subtraction
// (C is not CF), as the handlers compute them. Indexed by the low 16 bits
// of the flags word, whose top four bits (IOPL, NT) are 0 in user mode, so
// that no AND (which would change the host flags) is needed.
constexpr uint32_t HostFlagsSize = 0x1000;
// Turns a host flags word into a guest flags word with one load. After comparing two equal values
// the host has ZF set and CF clear, index 0x40: sub gives Z and C, 0x60000000, while add at the
// same index gives 0x40000000. The guest's C after a subtraction means that there was no borrow,
// hence the inverted CF.
struct HostFlagTables {
    uint32_t add[HostFlagsSize];
    uint32_t sub[HostFlagsSize];
    constexpr HostFlagTables() : add(), sub() {
        for (uint32_t f = 0; f < HostFlagsSize; ++f) {
            const uint32_t nzv = ((f >> 7) & 1) << 31 | ((f >> 6) & 1) << 30 | ((f >> 11) & 1) << 28;
            add[f] = nzv | (f & 1) << 29;
            sub[f] = nzv | (~f & 1) << 29;
        }
    }
};
constinit const HostFlagTables HostFlags;
// r13 points at the add table for the whole block, and the sub table is reached from it by this
// displacement.
constexpr int SubTableOffset = int(offsetof(HostFlagTables, sub));

// The form of a step result: the cost in the low 32 bits, the ending bits above them. dynamicJump
// and the exit tests separate the two with a shift by 32.
constexpr int64_t JumpStep(int cost) { return StepJump | cost; }

enum AluKind { KindAdd, KindSub, KindLogic };

// Host registers that hold guest registers r0-r4 in every block, across
// chained blocks too: loaded when translated code is entered from the
// execution loop, written back before it returns there and around every
// handler call (which may read or change any register). Callee-saved ones
// survive the calls, r10 and r11 are loaded again like the rest.
constexpr int HostRegCount = 5;
constexpr uint16_t MappedRegisters = (1u << HostRegCount) - 1;

struct Emitter : Xbyak::CodeGenerator {
    Emitter() : Xbyak::CodeGenerator(1 << 16, Xbyak::DontSetProtectRWE) {
        for (uint32_t i = 0; i < 16; ++i) memOf.push_back(dword[rbx + regField(i)]);
    }

    const Xbyak::Reg32 HostRegs[HostRegCount] = {ebp, r14d, r15d, r10d, r11d};
    std::vector<Xbyak::Address> memOf;
    static bool mapped(uint32_t r) { return r < HostRegCount; }
    // Mapped registers that may differ from their words in the record: all
    // when a block starts (its predecessor wrote none back), none after a
    // write-back, then those written since.
    uint16_t dirty = 0;

    const Xbyak::Operand& R(uint32_t r) {
        return mapped(r) ? static_cast<const Xbyak::Operand&>(HostRegs[r]) : memOf[r];
    }
    // A guest register the code is about to change.
    const Xbyak::Operand& W(uint32_t r) {
        dirty |= uint16_t(MappedRegisters & (1u << r));
        return R(r);
    }
    void spill() { spillMask(dirty); }
    void spillMask(uint16_t mask) {
        for (uint32_t r = 0; r < HostRegCount; ++r)
            if (mask & (1u << r)) mov(memOf[r], HostRegs[r]);
    }
    // The registers again, and the constants in r8 and r9, after a call.
    void reload() {
        for (uint32_t r = 0; r < HostRegCount; ++r) mov(HostRegs[r], memOf[r]);
        constants();
    }
    // r8: the effect count, r9: the code page bits, for the stores.
    void constants() {
        mov(r8, reinterpret_cast<uintptr_t>(&cpuEffectCount));
        mov(r9, reinterpret_cast<uintptr_t>(RecompPageBits));
    }
    // Around a handler call that every path of the instruction makes.
    void syncBefore() {
        spill();
        dirty = 0;
    }

    const RecompBlock* block = nullptr;
    uint32_t isz = 4;
    int pendingCost = 0;
    bool flagsNeeded = true;  // whether the current instruction's flags are read later
    Xbyak::Label exitLabel, exitNoLink, epilogue, bailout, chainEntryLabel;
    // Where a chained entry without the budget for the whole block goes: the
    // counted form once it exists, the bailout until then.
    Xbyak::Label shortLabel, countedSlotLabel;
    // Rarely taken paths, emitted after the block's main line, and the
    // labels they share with it (a label must outlive its last use).
    std::vector<std::function<void()>> cold;
    std::deque<Xbyak::Label> coldLabels;
    Xbyak::Label& coldLabel() { return coldLabels.emplace_back(); }
    Xbyak::Label slotLabel[4], resumeLabel[4];
    int slots = 0;
    // The cached target of the block's computed jump (key, then entry).
    Xbyak::Label cacheLabel, cacheMissLabel;
    bool hasCache = false;
    int64_t writableDelta = 0;  // writable address of code minus its executable address

    void flushCost() {
        if (pendingCost) sub(r12, pendingCost);
        pendingCost = 0;
    }

    // The form entered with less budget than the block needs (the slice's
    // last instructions): the budget is tested after every instruction and
    // the run ends where the interpreter's slice would.
    bool counted = false;
    bool secondHalfNext = false;  // the next instruction is a BL's second half

    // The cost of a finished instruction that is not the block's last: kept
    // for later (or, on a path of its own, charged now), or in the counted
    // form charged and tested now.
    void chargeConst(int cost, uint32_t index, uint32_t here, bool now = false) {
        if (!counted) {
            if (now) sub(r12, cost);
            else pendingCost += cost;
            return;
        }
        sub(r12, cost + pendingCost);
        pendingCost = 0;
        hostFlags = KindLogic;  // the SUB changed them
        budgetTest(index, here, cost);
    }

    // The same for a handler's result in rax.
    void chargeRax(uint32_t index, uint32_t here) {
        sub(r12, rax);
        hostFlags = KindLogic;
        if (counted) budgetTest(index, here, -1);
    }

    // After the charge of instruction index in the counted form: out of the
    // block when the budget is spent, the instruction's cost (cost, or -1:
    // the result in rax) given back as an exit after it does.
    void budgetTest(uint32_t index, uint32_t here, int cost) {
        Xbyak::Label& out = coldLabel();
        jle(out, T_NEAR);
        const uint16_t mask = dirty;
        cold.push_back([=, this, &out]() {
            L(out);
            spillMask(mask);
            if (cost >= 0) add(r12, cost);
            else add(r12, rax);
            mov(dword[rbx + Reg15], here + 2 * isz);
            if (cost >= 0) mov(eax, cost);
            exitWith(index);
        });
    }

    // Whether the host flags hold the outcome of the last flag-setting
    // instruction (an addition or a subtraction), when nothing since changed them.
    int hostFlags = KindLogic;
    int carriedFlags = KindLogic;

    // The condition of an ARM instruction or a THUMB branch: jumps to skip when it fails.
    void conditionTest(uint32_t cond, Xbyak::Label& skip) {
        if (carriedFlags != KindLogic) {
            // The inverse of the condition in the host flags: x86 C is ARM C
            // after an addition and its inverse after a subtraction; HI and
            // LS after an addition have no single host condition.
            const bool sub = carriedFlags == KindSub;
            carriedFlags = KindLogic;
            switch (cond) {
            case 0: jne(skip, T_NEAR); return;
            case 1: je(skip, T_NEAR); return;
            case 2: if (sub) jb(skip, T_NEAR); else jnc(skip, T_NEAR); return;
            case 3: if (sub) jae(skip, T_NEAR); else jc(skip, T_NEAR); return;
            case 4: jns(skip, T_NEAR); return;
            case 5: js(skip, T_NEAR); return;
            case 6: jno(skip, T_NEAR); return;
            case 7: jo(skip, T_NEAR); return;
            case 8: if (sub) { jbe(skip, T_NEAR); return; } break;
            case 9: if (sub) { ja(skip, T_NEAR); return; } break;
            case 10: jl(skip, T_NEAR); return;
            case 11: jge(skip, T_NEAR); return;
            case 12: jle(skip, T_NEAR); return;
            case 13: jg(skip, T_NEAR); return;
            default: break;
            }
        }
        static const uint8_t bits[8] = {0x40, 0x40, 0x20, 0x20, 0x80, 0x80, 0x10, 0x10};
        if (cond < 8) {
            test(byte[rbx + FlagsField + 3], bits[cond]);
            if (cond & 1)
                jnz(skip, T_NEAR);
            else
                jz(skip, T_NEAR);
            return;
        }
        mov(eax, dword[rbx + FlagsField]);
        shr(eax, 28);
        cmp(byte[rbx + rax + CondField + int(cond * 16)], 0);
        je(skip, T_NEAR);
    }

    // To the next block at target (same state), or out to the loop when the
    // budget runs out or no block is chained yet. The step is the last
    // instruction's result, its cost in rax or the constant cost.
    void chain(uint32_t target, int64_t step, int cost, uint32_t index, bool costInRax) {
        Xbyak::Label& slot = slotLabel[slots];
        Xbyak::Label& resume = resumeLabel[slots];
        ++slots;
        // The instructions before this one are charged with it (the block's
        // last: every path of it ends in a chain or an exit).
        const int earlier = pendingCost;
        if (costInRax) {
            if (earlier) sub(r12, earlier);
            sub(r12, rax);
        } else {
            sub(r12, cost + earlier);
        }
        jle(resume, T_NEAR);
        jmp(ptr[rip + slot]);
        // Out to the loop (the slot leads here until it is chained).
        L(resume);
        spill();
        if (costInRax) add(r12, rax);
        else add(r12, cost);
        mov(dword[rbx + Reg15], target + isz);
        if (!costInRax) mov(rax, step);
        mov(ecx, index);
        lea(rsi, ptr[rip + slot]);
        jmp(exitLabel, T_NEAR);
    }

    void exitWith(uint32_t index) {
        mov(ecx, index);
        jmp(exitNoLink, T_NEAR);
    }

    // Operand value of register r read at instruction address here.
    void loadRegister(const Xbyak::Reg32& dst, uint32_t r, uint32_t pcValue) {
        if (r == 15) mov(dst, pcValue);
        else mov(dst, R(r));
    }

    // Flags after an addition or subtraction (host flags live). The host
    // flags stay as they are, so the next instruction's condition can test
    // them directly.
    void arithmeticFlags(AluKind kind) {
        if (!flagsNeeded) return;
        pushfq();
        pop(rdx);
        movzx(edx, dx);
        mov(edx, dword[r13 + rdx * 4 + (kind == KindSub ? SubTableOffset : 0)]);
        mov(dword[rbx + FlagsField], edx);
        hostFlags = kind;
    }

    // N and Z of the result, C from carry (-1: unchanged, 0 or 0x20000000:
    // that constant, -2: the host carry saved in the frame's scratch byte), V unchanged.
    void logicFlags(int64_t carry, const Xbyak::Operand& result = Xbyak::util::eax) {
        if (!flagsNeeded) return;
        if (result.isREG()) {
            test(result, static_cast<const Xbyak::Reg&>(result));
        } else {
            mov(eax, result);
            test(eax, eax);
        }
        logicFlagsAfterTest(carry);
    }

    enum HostOp { OpAdd, OpAdc, OpSub, OpAnd, OpOr, OpXor, OpCmp, OpTest, OpMov };

    // dst = dst op src, src a register, an operand in memory or (srcIsImm) imm.
    void hostOp(HostOp k, const Xbyak::Operand& dst, const Xbyak::Operand& src, bool srcIsImm, uint32_t imm) {
        if (srcIsImm) {
            hostOpEmit(k, dst, imm);
        } else if (dst.isMEM() && src.isMEM()) {
            mov(ecx, src);
            hostOpEmit(k, dst, ecx);
        } else {
            hostOpEmit(k, dst, src);
        }
    }

    template <class Source>
    void hostOpEmit(HostOp k, const Xbyak::Operand& dst, const Source& src) {
        switch (k) {
        case OpAdd: add(dst, src); break;
        case OpAdc: adc(dst, src); break;
        case OpSub: sub(dst, src); break;
        case OpAnd: and_(dst, src); break;
        case OpOr: or_(dst, src); break;
        case OpXor: xor_(dst, src); break;
        case OpCmp: cmp(dst, src); break;
        case OpTest:
            // TEST takes its register second.
            if constexpr (std::is_same_v<Source, uint32_t>) test(dst, src);
            else if (dst.isREG()) test(src, static_cast<const Xbyak::Reg&>(dst));
            else test(dst, static_cast<const Xbyak::Reg&>(src));
            break;
        default: mov(dst, src); break;
        }
    }

    // ARM data processing with an immediate or an immediate-shift operand
    // (no r15 destination, no shift by 0 other than LSL).
    void armDataProcessing(uint32_t op, uint32_t here) {
        const uint32_t hi = (op >> 20) & 0xFF;
        const bool immediate = hi >= 0x20;
        const uint32_t aluOp = (hi >> 1) & 15;
        const bool s = hi & 1;
        const uint32_t rd = (op >> 12) & 15, rn = (op >> 16) & 15;
        const bool logic = aluOp <= 1 || aluOp == 8 || aluOp == 9 || aluOp >= 12;
        const uint32_t type = (op >> 5) & 3, amount = (op >> 7) & 31;
        const uint32_t pc = here + 8;
        int64_t carry = -1;
        // The second operand: an immediate, a register as it is, or ecx.
        bool isImm = false;
        uint32_t imm = 0;
        const Xbyak::Operand* src = &ecx;
        if (immediate) {
            const uint32_t rotate = (op >> 7) & 0x1E;
            imm = rotate ? ((op & 0xFF) >> rotate) | ((op & 0xFF) << (32 - rotate)) : (op & 0xFF);
            isImm = true;
            if (rotate) carry = (imm >> 31) ? 0x20000000 : 0;
        } else if (armRegisterShift(op)) {
            // The value in edx shifted by rs's low byte, then to ecx.
            mov(edx, R(op & 15));
            mov(ecx, R((op >> 8) & 15));
            movzx(ecx, cl);
            const bool wantCarry = s && logic && flagsNeeded;
            shiftByRegister(type, edx, wantCarry);
            mov(ecx, edx);
            if (wantCarry) carry = -2;
        } else if (amount == 0) {
            if ((op & 15) == 15) {
                isImm = true;
                imm = pc;
            } else {
                src = &R(op & 15);
            }
        } else {
            loadRegister(ecx, op & 15, pc);
            switch (type) {
            case 0: shl(ecx, amount); break;
            case 1: shr(ecx, amount); break;
            case 2: sar(ecx, amount); break;
            default: ror(ecx, amount); break;
            }
            if (s && logic && flagsNeeded) {
                setc(byte[rsp]);
                carry = -2;
            }
        }
        // NOT of the second operand, for SBC, BIC and MVN.
        auto invert = [&]() {
            if (isImm) {
                imm = ~imm;
            } else {
                if (src != &ecx) mov(ecx, *src);
                not_(ecx);
                src = &ecx;
            }
        };
        auto loadCarry = [&]() { bt(dword[rbx + FlagsField], 29); };
        auto flagsOf = [&](AluKind kind, const Xbyak::Operand& result) {
            if (!s) return;
            if (kind == KindLogic) logicFlags(carry, result);
            else arithmeticFlags(kind);
        };
        if (aluOp >= 8 && aluOp <= 11) {
            // TST, TEQ, CMP, CMN: flags only.
            if (!s || !flagsNeeded) return;
            const Xbyak::Operand* first = rn == 15 ? nullptr : &R(rn);
            if (!first || (first->isMEM() && aluOp != 10 && aluOp != 8) || aluOp == 11 || aluOp == 9) {
                loadRegister(eax, rn, pc);
                first = &eax;
            }
            if (aluOp == 8) {
                if (isImm) test(*first, imm);
                else hostOp(OpTest, *first, *src, false, 0);
                logicFlagsAfterTest(carry);
            } else if (aluOp == 9) {
                hostOp(OpXor, eax, *src, isImm, imm);
                logicFlags(carry, eax);
            } else {
                hostOp(aluOp == 10 ? OpCmp : OpAdd, *first, *src, isImm, imm);
                arithmeticFlags(aluOp == 10 ? KindSub : KindAdd);
            }
            return;
        }
        if (aluOp == 13 || aluOp == 15) {
            // MOV, MVN.
            if (aluOp == 15) invert();
            const Xbyak::Operand& dst = W(rd);
            if (isImm) mov(dst, imm);
            else if (src != &dst) hostOp(OpMov, dst, *src, false, 0);
            flagsOf(KindLogic, dst);
            return;
        }
        static const HostOp Ops[16] = {OpAnd, OpXor, OpSub, OpSub, OpAdd, OpAdc, OpAdc, OpAdc,
                                       OpAnd, OpXor, OpCmp, OpAdd, OpOr, OpMov, OpAnd, OpMov};
        const AluKind kind = logic ? KindLogic : (aluOp == 2 || aluOp == 3) ? KindSub : KindAdd;
        if (aluOp == 6 || aluOp == 14) invert();  // SBC, BIC
        if (aluOp == 3 || aluOp == 7) {
            // RSB, RSC: the second operand less the first.
            if (isImm) mov(ecx, imm);
            else if (src != &ecx) mov(ecx, *src);
            loadRegister(eax, rn, pc);
            if (aluOp == 7) {
                not_(eax);
                loadCarry();
                adc(ecx, eax);
            } else {
                sub(ecx, eax);
            }
            flagsOf(kind, ecx);
            mov(W(rd), ecx);
            return;
        }
        // In place when the destination is the first operand; straight into a
        // destination held in a host register when the second operand is not it.
        const bool inPlace = rd == rn && rn != 15;
        const bool direct = !inPlace && mapped(rd) && (isImm || src == &ecx || src != &R(rd));
        const Xbyak::Operand& dst = inPlace ? W(rd) : direct ? W(rd) : static_cast<const Xbyak::Operand&>(eax);
        if (!inPlace) loadRegister(static_cast<const Xbyak::Reg32&>(dst), rn, pc);
        if (aluOp == 5 || aluOp == 6) loadCarry();
        hostOp(Ops[aluOp], dst, *src, isImm, imm);
        flagsOf(kind, dst);
        if (!inPlace && !direct) mov(W(rd), eax);
    }

    // MUL, MLA and the long multiplies, at the handlers' constant cost of 4.
    void armMultiply(uint32_t op, uint32_t here) {
        const uint32_t hi = (op >> 20) & 0xFF;
        const bool s = hi & 1, accumulate = hi & 2;
        const uint32_t rd = (op >> 16) & 15, rn = (op >> 12) & 15, rs = (op >> 8) & 15, rm = op & 15;
        const uint32_t pc = here + 8;
        if (hi <= 0x03) {
            loadRegister(eax, rm, pc);
            loadRegister(ecx, rs, pc);
            imul(eax, ecx);
            if (accumulate) {
                loadRegister(ecx, rn, pc);
                add(eax, ecx);
            }
            mov(W(rd), eax);
            if (s) logicFlags(-1, eax);
            return;
        }
        const bool isSigned = hi & 4;
        loadRegister(eax, rm, pc);
        loadRegister(ecx, rs, pc);
        if (isSigned) {
            movsxd(rax, eax);
            movsxd(rcx, ecx);
        }
        imul(rax, rcx);
        if (accumulate) {
            // RdHi:RdLo added to the product.
            mov(edx, R(rd));
            shl(rdx, 32);
            mov(ecx, R(rn));
            or_(rdx, rcx);
            add(rax, rdx);
        }
        if (s && flagsNeeded) {
            test(rax, rax);
            logicFlagsAfterTest(-1);
        }
        mov(W(rn), eax);
        shr(rax, 32);
        mov(W(rd), eax);
    }

    // N and Z after a TEST already emitted, C as for logicFlags, V unchanged.
    void logicFlagsAfterTest(int64_t carry) {
        pushfq();
        pop(rdx);
        movzx(edx, dx);
        if (carry == -2) {
            movzx(esi, byte[rsp]);
            shl(esi, 29);
        }
        mov(edx, dword[r13 + rdx * 4]);  // after TEST: C and V clear
        if (carry == -2) or_(edx, esi);
        else if (carry > 0) or_(edx, uint32_t(carry));
        and_(dword[rbx + FlagsField], carry == -1 ? 0x30000000 : 0x10000000);
        or_(dword[rbx + FlagsField], edx);
    }

    // LSL, LSR, ASR, ROR (type 0 to 3) of value by the amount in ecx (the
    // register's low byte), as the handlers do: 0 keeps the value and C, 32
    // and more give the edge cases. With wantCarry the shifter's carry goes
    // to the frame's scratch byte; ecx is changed.
    void shiftByRegister(uint32_t type, const Xbyak::Reg32& value, bool wantCarry) {
        Xbyak::Label zero, big, done;
        test(ecx, ecx);
        jz(zero, T_NEAR);
        if (type == 3) {
            // ROR: a multiple of 32 keeps the value, C is its top bit.
            and_(ecx, 31);
            jz(big, T_NEAR);
            ror(value, cl);
        } else {
            cmp(ecx, 32);
            jae(big, T_NEAR);
            if (type == 0) shl(value, cl);
            else if (type == 1) shr(value, cl);
            else sar(value, cl);
        }
        if (wantCarry) setc(byte[rsp]);
        jmp(done, T_NEAR);
        L(big);
        if (type == 3) {
            if (wantCarry) {
                bt(value, 31);
                setc(byte[rsp]);
            }
        } else if (type == 2) {
            // ASR by 32 or more: the sign everywhere, C the sign.
            sar(value, 31);
            if (wantCarry) {
                bt(value, 0);
                setc(byte[rsp]);
            }
        } else {
            // LSL, LSR by 32: C the last bit out (bit 0, bit 31); more: C 0.
            // The value 0 (so dl may be the value's own low byte).
            if (wantCarry) {
                bt(value, type == 0 ? 0 : 31);
                setc(dl);
                cmp(ecx, 32);
                sete(cl);
                and_(dl, cl);
                mov(byte[rsp], dl);
            }
            xor_(value, value);
        }
        jmp(done, T_NEAR);
        L(zero);
        if (wantCarry) {
            bt(dword[rbx + FlagsField], 29);
            setc(byte[rsp]);
        }
        L(done);
    }

    // THUMB LSL, LSR, ASR, ROR by the low byte of rs.
    void thumbRegisterShift(uint32_t aluOp, uint32_t rd, uint32_t rs) {
        const Xbyak::Operand& target = W(rd);
        const Xbyak::Reg32 dst = target.isREG() ? static_cast<const Xbyak::Reg32&>(target) : eax;
        mov(ecx, R(rs));
        if (!target.isREG()) mov(eax, target);
        movzx(ecx, cl);
        shiftByRegister(aluOp == 2 ? 0 : aluOp == 3 ? 1 : aluOp == 4 ? 2 : 3, dst, flagsNeeded);
        if (!target.isREG()) mov(target, eax);
        logicFlags(-2, dst);
    }

    // THUMB instructions emitted as host code: their cost, or 0 if not.
    int thumbNative(uint32_t op, uint32_t here) {
        const uint32_t pc = here + 4;
        const uint32_t rd = op & 7, rs = (op >> 3) & 7;
        switch (op >> 11) {
        case 0: case 1: case 2: {  // shift by an immediate
            const uint32_t amount = (op >> 6) & 31, type = op >> 11;
            if (amount == 0 && type != 0) return 0;
            // Shifted in the destination when a host register holds it.
            const Xbyak::Operand& target = W(rd);
            const Xbyak::Reg32 dst = target.isREG() ? static_cast<const Xbyak::Reg32&>(target) : eax;
            if (rd != rs || !target.isREG()) mov(dst, R(rs));
            int64_t carry = -1;
            if (amount) {
                if (type == 0) shl(dst, amount);
                else if (type == 1) shr(dst, amount);
                else sar(dst, amount);
                if (flagsNeeded) {
                    setc(byte[rsp]);
                    carry = -2;
                }
            }
            if (!target.isREG()) mov(target, eax);
            logicFlags(carry, dst);
            return 1;
        }
        case 3: {  // ADD, SUB with a register or a 3-bit immediate
            const uint32_t n = (op >> 6) & 7;
            const bool isImm = op & 0x400, subtract = op & 0x200;
            const bool inPlace = rd == rs;
            // Into a destination in a host register unless it is the second operand.
            const bool direct = !inPlace && mapped(rd) && (isImm || n != rd);
            const Xbyak::Operand& dst = inPlace ? W(rd) : direct ? W(rd) : static_cast<const Xbyak::Operand&>(eax);
            if (!inPlace) mov(dst, R(rs));
            hostOp(subtract ? OpSub : OpAdd, dst, isImm ? static_cast<const Xbyak::Operand&>(ecx) : R(n), isImm, n);
            arithmeticFlags(subtract ? KindSub : KindAdd);
            if (!inPlace && !direct) mov(W(rd), eax);
            return 1;
        }
        case 4: case 5: case 6: case 7: {  // MOV, CMP, ADD, SUB with an 8-bit immediate
            const uint32_t r = (op >> 8) & 7, imm = op & 0xFF, kind = (op >> 11) & 3;
            if (kind == 0) {
                mov(W(r), imm);
                if (!flagsNeeded) return 1;
                mov(edx, dword[rbx + FlagsField]);
                and_(edx, 0x30000000);
                if (imm == 0) or_(edx, 0x40000000);
                mov(dword[rbx + FlagsField], edx);
                return 1;
            }
            const Xbyak::Operand& dst = kind == 1 ? R(r) : W(r);
            if (kind == 2) add(dst, imm);
            else if (kind == 3) sub(dst, imm);
            else cmp(dst, imm);
            arithmeticFlags(kind == 2 ? KindAdd : KindSub);
            return 1;
        }
        case 8: {
            if (op & 0x400) {  // high-register operations
                const uint32_t h = (op >> 6) & 15, kind = h >> 2;
                const uint32_t d = (op & 7) | ((h & 2) ? 8 : 0), m = (op >> 3) & 15;
                if (h == 0 || kind == 3) return 0;
                if (kind != 1 && d == 15) return 0;
                loadRegister(ecx, m, pc);
                if (kind == 1) {
                    loadRegister(eax, d, pc);
                    sub(eax, ecx);
                    arithmeticFlags(KindSub);
                    return 1;
                }
                if (kind == 0) {
                    add(W(d), ecx);
                    return (h & 2) ? 2 : 1;
                }
                mov(W(d), ecx);
                return (h & 2) ? 2 : 1;
            }
            const uint32_t aluOp = (op >> 6) & 15;
            if (aluOp == 2 || aluOp == 3 || aluOp == 4 || aluOp == 7) {
                thumbRegisterShift(aluOp, rd, rs);
                return 2;
            }
            if (aluOp <= 1 || aluOp == 5 || aluOp == 6 || aluOp == 10 || aluOp == 12 || aluOp == 14) {
                // Straight into the destination word.
                const Xbyak::Operand& dst = aluOp == 10 ? R(rd) : W(rd);
                const Xbyak::Operand* src = &R(rs);
                if (aluOp == 6 || aluOp == 14) {
                    mov(ecx, *src);
                    not_(ecx);
                    src = &ecx;
                }
                if (aluOp == 5 || aluOp == 6) bt(dword[rbx + FlagsField], 29);
                static const HostOp Ops[15] = {OpAnd, OpXor, OpMov, OpMov, OpMov, OpAdc, OpAdc, OpMov,
                                               OpMov, OpMov, OpCmp, OpMov, OpOr, OpMov, OpAnd};
                hostOp(Ops[aluOp], dst, *src, false, 0);
                if (aluOp == 5 || aluOp == 6) arithmeticFlags(KindAdd);
                else if (aluOp == 10) arithmeticFlags(KindSub);
                else logicFlags(-1, dst);
                return 1;
            }
            mov(eax, R(rd));
            mov(ecx, R(rs));
            switch (aluOp) {
            case 0: and_(eax, ecx); break;
            case 1: xor_(eax, ecx); break;
            case 5: bt(dword[rbx + FlagsField], 29); adc(eax, ecx); break;
            case 6: not_(ecx); bt(dword[rbx + FlagsField], 29); adc(eax, ecx); break;
            case 8: and_(eax, ecx); break;
            case 9: xor_(eax, eax); sub(eax, ecx); break;
            case 10: sub(eax, ecx); break;
            case 11: add(eax, ecx); break;
            case 12: or_(eax, ecx); break;
            case 13: imul(eax, ecx); break;
            case 14: not_(ecx); and_(eax, ecx); break;
            default: not_(ecx); mov(eax, ecx); break;
            }
            if (aluOp == 5 || aluOp == 6 || aluOp == 11) arithmeticFlags(KindAdd);
            else if (aluOp == 9 || aluOp == 10) arithmeticFlags(KindSub);
            else logicFlags(-1);
            if (aluOp != 8 && aluOp != 10 && aluOp != 11) mov(W(rd), eax);
            return 1;
        }
        case 9: {  // LDR PC-relative: the word through the table, where the literal lies
            const uint32_t address = (pc & ~3u) + (op & 0xFF) * 4;
            const RegionEntry& e = CpuState.RegionTable[address >> 24];
            mov(rax, reinterpret_cast<uintptr_t>(e.base + (address & e.mask & ~3u)));
            mov(eax, dword[rax]);
            mov(W((op >> 8) & 7), eax);
            return 3;
        }
        case 20: case 21: {  // ADD Rd, PC or SP, #imm8 x 4
            const uint32_t r = (op >> 8) & 7, imm = (op & 0xFF) * 4;
            if (op & 0x800) {
                mov(eax, R(13));
                add(eax, imm);
                mov(W(r), eax);
            } else {
                mov(W(r), (pc & ~3u) + imm);
            }
            return 3;
        }
        case 22:
            if (((op >> 8) & 7) == 0) {  // ADD SP, #+-imm7 x 4
                const uint32_t offset = (op & 0x7F) * 4;
                if (op & 0x80) sub(W(13), offset);
                else add(W(13), offset);
                return 1;
            }
            return 0;
        case 30:  // BL, first half: its LR is dead when the second half follows in the block
            if (counted || !secondHalfNext) mov(W(14), pc + uint32_t(int32_t(op << 21) >> 9));
            return 2;
        default:
            return 0;
        }
    }

    // After a handler that jumped in the same state (its result holds the
    // jump bit alone): the block at the new r15 from the table, entered at
    // its budget test, if it is there and valid. Falls through otherwise.
    // knownCost: the jump's cost when it is known to jump (a native BX: the
    // block key of the target in edx, the cost of the instructions before it
    // in earlier, which stays charged), else 0: the handler's result in rax
    // decides.
    void dynamicJump(uint32_t index, int knownCost = 0, int earlier = 0) {
        Xbyak::Label out, undo;
        if (knownCost) {
            sub(r12, knownCost + earlier);
            jle(undo, T_NEAR);
        } else {
            mov(rdx, rax);
            shr(rdx, 32);
            cmp(edx, uint32_t(StepJump >> 32));
            jne(out, T_NEAR);
            mov(ecx, eax);
            sub(r12, rcx);
            jle(undo, T_NEAR);
            mov(edx, dword[rbx + Reg15]);
            sub(edx, isz);
            if (!block->arm) or_(edx, 1);
        }
        // The target this jump took last time, kept beside the code: a
        // dropped block's entry leads to its bailout, so no check is needed.
        Xbyak::Label miss;
        hasCache = true;
        cmp(edx, dword[rip + cacheLabel]);
        jne(miss, T_NEAR);
        jmp(qword[rip + cacheLabel + 8]);
        L(miss);
        L(cacheMissLabel);
        mov(esi, edx);
        shr(esi, 1);
        mov(edi, edx);
        shr(edi, 17);
        xor_(esi, edi);
        and_(esi, (1u << RecompTableBits) - 1);
        mov(rdi, reinterpret_cast<uintptr_t>(RecompTable));
        mov(rdi, qword[rdi + rsi * 8]);
        test(rdi, rdi);
        jz(undo, T_NEAR);
        cmp(dword[rdi + int(offsetof(RecompBlock, key))], edx);
        jne(undo, T_NEAR);
        mov(r8, reinterpret_cast<uintptr_t>(RecompPageVersion));
        mov(esi, dword[rdi + int(offsetof(RecompBlock, page0))]);
        mov(esi, dword[r8 + rsi * 4]);
        cmp(esi, dword[rdi + int(offsetof(RecompBlock, version0))]);
        jne(undo, T_NEAR);
        mov(esi, dword[rdi + int(offsetof(RecompBlock, page1))]);
        mov(esi, dword[r8 + rsi * 4]);
        cmp(esi, dword[rdi + int(offsetof(RecompBlock, version1))]);
        jne(undo, T_NEAR);
        mov(rax, qword[rdi + int(offsetof(RecompBlock, chainEntry))]);
        lea(rsi, ptr[rip + cacheLabel]);
        mov(r8, writableDelta);
        add(rsi, r8);
        mov(r8, reinterpret_cast<uintptr_t>(&cpuEffectCount));
        mov(dword[rsi], edx);
        mov(qword[rsi + 8], rax);
        jmp(rax);
        L(undo);
        if (knownCost) add(r12, knownCost);
        else add(r12, rcx);
        L(out);
        mov(ecx, index);
    }

    // The handler of one instruction in the middle of a block, for the slow
    // paths of the native loads and stores: r15 set, the opcode passed.
    void callHandler(CpuHandler handler, uint32_t op, uint32_t here) {
        mov(dword[rbx + Reg15], here + 2 * isz);
        mov(edi, op);
        mov(rax, reinterpret_cast<uintptr_t>(handler));
        call(rax);
    }

    enum LoadKind { LoadWord, LoadByte, LoadHalf, LoadSignedByte, LoadSignedHalf };
    enum StoreKind { StoreWord, StoreByte, StoreHalf };

    // A load from the address in eax into register rd through the region
    // table, as the interpreter's fast path: the backup regions go to the
    // handler, misaligned words and halfwords to a path of their own, both
    // aside from the main line. Cost: added by the caller.
    void nativeLoad(LoadKind kind, uint32_t rd, CpuHandler handler, uint32_t op, uint32_t here,
                    const std::function<void()>& after = {}) {
        constexpr int Table = int(offsetof(CpuStateRecord, RegionTable));
        Xbyak::Label& high = coldLabel();
        Xbyak::Label& odd = coldLabel();
        Xbyak::Label& back = coldLabel();
        Xbyak::Label& done = coldLabel();
        const uint16_t spilled = dirty;  // the handler runs instead of the load
        const Xbyak::Operand& target = W(rd);
        const Xbyak::Reg32 dst = target.isREG() ? static_cast<const Xbyak::Reg32&>(target) : eax;
        const bool half = kind == LoadHalf || kind == LoadSignedHalf;
        mov(edx, eax);
        shr(edx, 24);
        cmp(edx, 0x0D);
        jae(high, T_NEAR);
        L(back);
        if (kind == LoadWord || half) {
            test(al, kind == LoadWord ? 3 : 1);
            jnz(odd, T_NEAR);
        }
        shl(edx, 4);
        mov(rsi, qword[rbx + rdx + Table]);
        mov(ecx, eax);
        and_(ecx, dword[rbx + rdx + Table + 8]);
        switch (kind) {
        case LoadWord: mov(dst, dword[rsi + rcx]); break;
        case LoadByte: movzx(dst, byte[rsi + rcx]); break;
        case LoadSignedByte: movsx(dst, byte[rsi + rcx]); break;
        case LoadHalf: movzx(dst, word[rsi + rcx]); break;
        default: movsx(dst, word[rsi + rcx]); break;
        }
        if (!target.isREG()) mov(target, eax);
        if (after) after();
        L(done);
        const Xbyak::Operand* to = &target;
        cold.push_back([=, this, &high, &odd, &back, &done]() {
            Xbyak::Label slow;
            L(high);
            cmp(edx, 0x0E);
            jbe(slow, T_NEAR);
            jmp(back, T_NEAR);
            if (kind == LoadWord || half) {
                // The aligned word or halfword, rotated (words, halfwords) or
                // shifted (signed halfwords) as the bus does.
                L(odd);
                mov(edi, eax);  // dst may be eax
                shl(edx, 4);
                mov(rsi, qword[rbx + rdx + Table]);
                mov(ecx, eax);
                and_(ecx, dword[rbx + rdx + Table + 8]);
                and_(ecx, kind == LoadWord ? ~3u : ~1u);
                if (kind == LoadWord) {
                    mov(dst, dword[rsi + rcx]);
                    mov(ecx, edi);
                    and_(ecx, 3);
                    shl(ecx, 3);
                    ror(dst, cl);
                } else if (kind == LoadHalf) {
                    movzx(dst, word[rsi + rcx]);
                    ror(dst, 8);
                } else {
                    movsx(dst, word[rsi + rcx]);
                    sar(dst, 8);
                }
                if (!to->isREG()) mov(*to, eax);
                if (after) after();
                jmp(done, T_NEAR);
            }
            L(slow);
            spillMask(spilled);
            callHandler(handler, op, here);
            reload();
            jmp(done, T_NEAR);
        });
    }

    // A store of register rd to the address in eax: EWRAM and IWRAM pages
    // without code straight into the buffer, as the bus routine does
    // (counted as an effect); everything else through the handler, aside
    // from the main line, with the handler's endings (a slice break, a halt,
    // a write over code). A slice break already pending never reaches
    // translated code: the execution loop steps through the handlers then.
    void nativeStore(StoreKind kind, uint32_t rd, uint32_t pcValue, CpuHandler handler, uint32_t op, uint32_t here,
                     uint32_t index, const std::function<void()>& after = {}) {
        Xbyak::Label& slow = coldLabel();
        Xbyak::Label& done = coldLabel();
        Xbyak::Label iwram, stored;
        const uint32_t align = kind == StoreWord ? ~3u : kind == StoreHalf ? ~1u : ~0u;
        const bool inHost = rd != 15 && mapped(rd);
        const Xbyak::Reg32 value = inHost ? static_cast<const Xbyak::Reg32&>(R(rd)) : edx;
        if (!inHost) loadRegister(edx, rd, pcValue);
        mov(ecx, eax);
        shr(ecx, 24);
        cmp(ecx, 3);
        je(iwram, T_NEAR);
        cmp(ecx, 2);
        jne(slow, T_NEAR);
        for (int memory = 0; memory < 2; ++memory) {
            if (memory) L(iwram);
            const uint32_t region = memory ? 0x03 : 0x02;
            and_(eax, (memory ? 0x7FFFu : 0x3FFFFu) & align);
            // A page with code (or, under the lockstep check, every page: it
            // journals every store) sends the store aside: there the words
            // that hold code send it to the bus routine, the rest come back.
            Xbyak::Label& aside = coldLabel();
            Xbyak::Label& back = coldLabel();
            mov(ecx, eax);
            shr(ecx, RecompPageShift);
            cmp(byte[r9 + rcx + int32_t(RecompRegionPage[region])], 0);
            jne(aside, T_NEAR);
            L(back);
            mov(rsi, reinterpret_cast<uintptr_t>(CpuState.RegionTable[region].base));
            if (kind == StoreWord) mov(dword[rsi + rax], value);
            else if (kind == StoreHalf) mov(word[rsi + rax], value.cvt16());
            else mov(byte[rsi + rax], value.cvt8());
            if (!memory) jmp(stored, T_NEAR);
            const uint64_t* words = PageCodeWords + RecompRegionPage[region];
            const bool chaining = recompChaining;
            cold.push_back([this, &aside, &back, &slow, words, chaining]() {
                L(aside);
                if (!chaining) {
                    jmp(slow, T_NEAR);
                    return;
                }
                mov(rsi, reinterpret_cast<uintptr_t>(words));
                mov(rsi, qword[rsi + rcx * 8]);
                mov(ecx, eax);
                shr(ecx, 2);
                bt(rsi, rcx);
                jc(slow, T_NEAR);
                jmp(back, T_NEAR);
            });
        }
        L(stored);
        add(dword[r8], 1);
        if (after) after();
        L(done);
        const uint16_t spilled = dirty;
        // The instructions before the store are charged before its handler's
        // exits, and again later on the main line.
        const int earlier = pendingCost;
        cold.push_back([=, this, &slow, &done]() {
            L(slow);
            spillMask(spilled);
            if (earlier) sub(r12, earlier);
            callHandler(handler, op, here);
            mov(rdx, rax);
            shr(rdx, 32);
            mov(ecx, index);
            jnz(exitNoLink, T_NEAR);
            mov(rdx, reinterpret_cast<uintptr_t>(&RecompCodeHit));
            cmp(byte[rdx], 0);
            jne(exitNoLink, T_NEAR);
            if (earlier) add(r12, earlier);
            reload();
            jmp(done, T_NEAR);
        });
    }

    // The address register r plus offset, in eax.
    void addressOf(uint32_t r, int32_t offset) {
        const Xbyak::Operand& base = R(r);
        if (base.isREG() && offset) {
            lea(eax, ptr[static_cast<const Xbyak::Reg32&>(base).cvt64() + offset]);
            return;
        }
        mov(eax, base);
        if (offset) add(eax, uint32_t(offset));
    }

    // An ARM single or halfword transfer in a form the translator emits:
    // no write-back to r15, no user-mode (post-indexed W) forms, an
    // immediate offset or a register shifted by an immediate (LSL any, LSR
    // ASR ROR by 1 to 31), none of the orders where the handler's write-back
    // first shows (a store of the new base; a load into the offset register).
    struct ArmTransfer {
        bool valid, load, up, pre, writeBack, fromRegister;
        uint32_t rd, rn, rm, offset, type, amount;
        int kind;  // a LoadKind or a StoreKind
    };
    static ArmTransfer armTransferDecode(uint32_t op) {
        ArmTransfer t{};
        const uint32_t hi = (op >> 20) & 0xFF, lo = (op >> 4) & 0xF;
        t.rd = (op >> 12) & 15;
        t.rn = (op >> 16) & 15;
        t.rm = op & 15;
        t.pre = (hi >> 4) & 1;
        t.up = (hi >> 3) & 1;
        t.load = hi & 1;
        const bool w = (hi >> 1) & 1;
        t.writeBack = !t.pre || w;
        if ((t.writeBack && t.rn == 15) || (!t.pre && w)) return t;
        if (hi >= 0x40 && hi < 0x80) {
            if (hi >= 0x60) {
                if (lo & 1) return t;
                t.fromRegister = true;
                t.type = (op >> 5) & 3;
                t.amount = (op >> 7) & 31;
                if (t.amount == 0 && t.type != 0) return t;
            } else {
                t.offset = op & 0xFFF;
            }
            t.kind = (hi & 4) ? (t.load ? int(LoadByte) : int(StoreByte)) : (t.load ? int(LoadWord) : int(StoreWord));
        } else if (hi < 0x20 && (lo == 0xB || ((lo == 0xD || lo == 0xF) && t.load))) {
            if (hi & 4) t.offset = ((op >> 4) & 0xF0) | (op & 0xF);
            else t.fromRegister = true;
            t.kind = lo == 0xB ? (t.load ? int(LoadHalf) : int(StoreHalf))
                     : lo == 0xD ? int(LoadSignedByte) : int(LoadSignedHalf);
        } else {
            return t;
        }
        if (t.load && t.rd == 15) return t;
        if (t.fromRegister && t.rm == 15) return t;
        if (t.writeBack && !t.load && t.rd == t.rn) return t;
        if (t.writeBack && t.load && t.fromRegister && t.rd == t.rm && t.rd != t.rn) return t;
        t.valid = true;
        return t;
    }

    // Native forms of the common loads and stores: their cost, or 0 if the
    // instruction is not one of them. The address goes to eax first.
    int nativeTransfer(const InstrInfo& info, uint32_t op, uint32_t here, uint32_t index) {
        if (block->arm) {
            const ArmTransfer t = armTransferDecode(op);
            if (!t.valid) return 0;
            const uint32_t rd = t.rd, rn = t.rn, rm = t.rm, offset = t.offset, type = t.type, amount = t.amount;
            const bool p = t.pre, l = t.load, up = t.up, writeBack = t.writeBack, fromRegister = t.fromRegister;
            const int kind = t.kind;
            const uint32_t pc = here + 8;
            auto offsetInEcx = [=, this]() {
                mov(ecx, R(rm));
                if (amount) {
                    switch (type) {
                    case 0: shl(ecx, amount); break;
                    case 1: shr(ecx, amount); break;
                    case 2: sar(ecx, amount); break;
                    default: ror(ecx, amount); break;
                    }
                }
            };
            if (fromRegister) {
                offsetInEcx();
                loadRegister(eax, rn, pc);
                if (p) {
                    if (up) add(eax, ecx);
                    else sub(eax, ecx);
                }
            } else if (rn == 15) {
                mov(eax, up ? pc + offset : pc - offset);
            } else {
                addressOf(rn, p ? (up ? int32_t(offset) : -int32_t(offset)) : 0);
            }
            std::function<void()> after;
            if (writeBack && !(l && rd == rn)) {
                // On the fast paths, after the access: the base still holds its old value.
                after = [=, this]() {
                    if (fromRegister) {
                        offsetInEcx();
                        if (up) add(W(rn), ecx);
                        else sub(W(rn), ecx);
                    } else if (offset) {
                        if (up) add(W(rn), offset);
                        else sub(W(rn), offset);
                    }
                };
            }
            if (l) {
                nativeLoad(LoadKind(kind), rd, info.handler, op, here, after);
                return 3;
            }
            nativeStore(StoreKind(kind), rd, pc, info.handler, op, here, index, after);
            return kind == StoreHalf ? 4 : 2;
        }
        const uint32_t rd = op & 7, rb = (op >> 3) & 7;
        int kind;
        if ((op >> 13) == 3) {  // 011 B L: word and byte with a 5-bit immediate
            const bool byte = op & 0x1000, load = op & 0x800;
            const uint32_t imm = ((op >> 6) & 31) * (byte ? 1 : 4);
            addressOf(rb, int32_t(imm));
            kind = byte ? (load ? int(LoadByte) : int(StoreByte)) : (load ? int(LoadWord) : int(StoreWord));
            if (load) {
                nativeLoad(LoadKind(kind), rd, info.handler, op, here);
                return 3;
            }
        } else if ((op >> 12) == 8) {  // halfwords with a 5-bit immediate
            addressOf(rb, int32_t(((op >> 6) & 31) * 2));
            if (op & 0x800) {
                nativeLoad(LoadHalf, rd, info.handler, op, here);
                return 3;
            }
            kind = StoreHalf;
        } else if ((op >> 12) == 9) {  // SP-relative
            const uint32_t r = (op >> 8) & 7;
            addressOf(13, int32_t((op & 0xFF) * 4));
            if (op & 0x800) {
                nativeLoad(LoadWord, r, info.handler, op, here);
                return 3;
            }
            nativeStore(StoreWord, r, 0, info.handler, op, here, index);
            return 2;
        } else if ((op >> 12) == 5) {  // register offset
            static const int Kinds[8] = {StoreWord, StoreHalf, StoreByte, LoadSignedByte, LoadWord, LoadHalf, LoadByte, LoadSignedHalf};
            const uint32_t k = (op >> 9) & 7;
            const Xbyak::Operand& base = R(rb);
            const Xbyak::Operand& index = R((op >> 6) & 7);
            if (base.isREG() && index.isREG()) {
                lea(eax, ptr[static_cast<const Xbyak::Reg32&>(base).cvt64() + static_cast<const Xbyak::Reg32&>(index).cvt64()]);
            } else {
                mov(eax, base);
                add(eax, index);
            }
            kind = Kinds[k];
            if (k >= 3) {
                nativeLoad(LoadKind(kind), rd, info.handler, op, here);
                return 3;
            }
        } else {
            return 0;
        }
        nativeStore(StoreKind(kind), rd, 0, info.handler, op, here, index);
        return 2;
    }

    // When the base register is written back. AfterFirst makes a base that is stored first go out
    // with its old value and one stored later with its new value. AtEnd stores the old value in
    // any position. AtEndUnlessListed lets a loaded base win over the write-back.
    enum WriteBack { NoWriteBack, AfterFirst, AtEnd, AtEndUnlessListed };

    // The n words from the address in edx, all in EWRAM or all in IWRAM and
    // inside its buffer: then r8 is the buffer and esi the first word's
    // offset (ecx and r9 changed), else to slow. atRegion runs with the
    // region (2 or 3) in ecx, before the buffer is looked up.
    void blockWindow(uint32_t n, Xbyak::Label& slow, const std::function<void()>& atRegion = {}) {
        constexpr int Table = int(offsetof(CpuStateRecord, RegionTable));
        mov(ecx, edx);
        shr(ecx, 24);
        lea(esi, ptr[rcx - 2]);
        cmp(esi, 1);
        ja(slow, T_NEAR);
        lea(esi, ptr[rdx + int32_t(4 * (n - 1))]);
        shr(esi, 24);
        cmp(esi, ecx);
        jne(slow, T_NEAR);
        if (atRegion) atRegion();
        shl(ecx, 4);
        mov(r8, qword[rbx + rcx + Table]);
        mov(r9d, dword[rbx + rcx + Table + 8]);
        mov(esi, edx);
        and_(esi, r9d);
        and_(esi, ~3u);
        lea(ecx, ptr[rsi + int32_t(4 * (n - 1))]);
        cmp(ecx, r9d);
        ja(slow, T_NEAR);
    }

    // A block transfer of n words at ascending addresses from base + low,
    // register regs[k] at word k: straight between the registers and EWRAM
    // or IWRAM when every word lies in one of them without wrapping (and, for
    // stores, off translated code), else through the handler. The ending
    // follows as for a handler's result in rax.
    void blockTransfer(const InstrInfo& info, uint32_t op, uint32_t here, uint32_t index, bool last, uint32_t base,
                       int32_t low, const uint8_t* regs, uint32_t n, bool load, WriteBack writeBack, int32_t delta,
                       int cost) {
        Xbyak::Label& slow = coldLabel();
        Xbyak::Label& join = coldLabel();
        // In the middle of a normal block the native path's cost joins the
        // pending ones and the slow path charges what its handler took more;
        // elsewhere the cost is the result in rax, as a handler's.
        const bool constantCost = !last && !counted;
        const int earlier = constantCost ? pendingCost : 0;
        if (!constantCost) flushCost();
        const uint16_t spilled = dirty;  // the handler runs instead of the transfer
        if (block->arm && load) {
            // An ARM block load in THUMB state (after an MSR) hands the state change back.
            cmp(byte[rbx + int(offsetof(CpuStateRecord, armState))], 0);
            je(slow, T_NEAR);
        }
        mov(eax, R(base));
        lea(edx, ptr[rax + low]);
        blockWindow(n, slow, [&]() {
            if (load) return;
            if (!recompChaining) jmp(slow, T_NEAR);  // the check journals every store
            mov(rdi, reinterpret_cast<uintptr_t>(PageCodeWords + PageEwram));
            mov(r9, reinterpret_cast<uintptr_t>(PageCodeWords + PageIwram));
            cmp(ecx, 3);
            cmove(rdi, r9);
        });
        if (!load) {
            // The list's words in the code-word bits of its page and the next
            // (a list of at most 16 words spans two at most): none may hold code.
            mov(ecx, esi);
            shr(ecx, RecompPageShift);
            mov(rdx, qword[rdi + rcx * 8]);
            mov(r9, qword[rdi + rcx * 8 + 8]);
            mov(ecx, esi);
            shr(ecx, 2);
            shrd(rdx, r9, cl);
            test(edx, uint32_t((1ull << n) - 1));
            jnz(slow, T_NEAR);
        }
        bool listed = false;
        for (uint32_t k = 0; k < n; ++k) {
            const int at = int(4 * k);
            listed |= regs[k] == base;
            if (load) {
                if (mapped(regs[k])) {
                    mov(W(regs[k]), dword[r8 + rsi + at]);
                } else {
                    mov(edx, dword[r8 + rsi + at]);
                    mov(W(regs[k]), edx);
                }
            } else {
                if (regs[k] != 15 && mapped(regs[k])) {
                    mov(dword[r8 + rsi + at], static_cast<const Xbyak::Reg32&>(R(regs[k])));
                } else {
                    loadRegister(edx, regs[k], here + 12);
                    mov(dword[r8 + rsi + at], edx);
                }
                if (writeBack == AfterFirst && k == 0) writeBase(base, delta);
            }
        }
        if (writeBack == AtEnd || (writeBack == AtEndUnlessListed && !listed)) writeBase(base, delta);
        constants();  // r8 and r9 served the transfer
        if (!load) add(dword[r8], n);
        if (!constantCost) mov(eax, cost);
        L(join);
        cold.push_back([=, this, &slow, &join]() {
            L(slow);
            spillMask(spilled);
            if (earlier) sub(r12, earlier);
            callHandler(info.handler, op, here);
            mov(dword[rbx + Reg15], here + 2 * isz);  // for the exits below
            if (info.mayEnd) {
                mov(rdx, rax);
                shr(rdx, 32);
                mov(ecx, index);
                jnz(exitNoLink, T_NEAR);
            }
            if (!load) {
                mov(rdx, reinterpret_cast<uintptr_t>(&RecompCodeHit));
                cmp(byte[rdx], 0);
                mov(ecx, index);
                jne(exitNoLink, T_NEAR);
            }
            if (constantCost) {
                sub(r12, rax);
                add(r12, earlier + cost);
            }
            reload();
            jmp(join, T_NEAR);
        });
        if (constantCost) pendingCost += cost;
        else if (last) chain(here + isz, 0, 0, index, true);
        else chargeRax(index, here);
    }

    // The base register after a block transfer: the address in eax plus delta.
    void writeBase(uint32_t base, int32_t delta) {
        if (mapped(base)) {
            lea(static_cast<const Xbyak::Reg32&>(W(base)), ptr[rax + delta]);
        } else {
            lea(edx, ptr[rax + delta]);
            mov(W(base), edx);
        }
    }

    // The block transfers emitted as blockTransfer: true if this is one.
    bool nativeMultiple(const InstrInfo& info, uint32_t op, uint32_t here, uint32_t index, bool last) {
        uint8_t regs[17];
        uint32_t n = 0;
        if (block->arm) {
            const uint32_t hi = (op >> 20) & 0xFF;
            if (hi < 0x80 || hi >= 0xA0 || (op >> 28) != 0xE) return false;
            const bool p = (hi >> 4) & 1, u = (hi >> 3) & 1, s = (hi >> 2) & 1, w = (hi >> 1) & 1, l = hi & 1;
            const uint32_t rn = (op >> 16) & 15, list = op & 0xFFFF;
            // User-bank transfers (S), a base of r15, empty lists and loads of r15 stay with the
            // handler.
            if (s || rn == 15 || list == 0 || (l && (list & 0x8000))) return false;
            if (!l && !u && !p) return false;  // STMDA: the handler (write-back order)
            for (uint32_t i = 0; i < 16; ++i)
                if (list & (1u << i)) regs[n++] = uint8_t(i);
            const int32_t words = int32_t(4 * n);
            // The lowest address relative to the base: 4 for increment before, 0 for increment
            // after, -4n for decrement before, -4n + 4 for decrement after. Three registers with
            // decrement after start at base - 8 and end at the base itself.
            const int32_t lowest = u ? (p ? 4 : 0) : (p ? -words : -words + 4);
            WriteBack wb = NoWriteBack;
            if (w) wb = l ? AtEndUnlessListed : (!u ? AtEnd : AfterFirst);
            blockTransfer(info, op, here, index, last, rn, lowest, regs, n, l, wb, u ? words : -words, int(2 + n));
            return true;
        }
        const uint32_t list = op & 0xFF;
        for (uint32_t i = 0; i < 8; ++i)
            if (list & (1u << i)) regs[n++] = uint8_t(i);
        const int32_t words = int32_t(4 * n);
        if ((op >> 12) == 0xC) {  // STMIA, LDMIA
            if (n == 0) return false;
            const bool l = op & 0x800;
            blockTransfer(info, op, here, index, last, (op >> 8) & 7, 0, regs, n, l, l ? AtEndUnlessListed : AtEnd,
                          words, int(l ? 2 + 2 * n : 2 + n));
            return true;
        }
        const uint32_t sub = (op >> 8) & 0xF;
        if ((op >> 12) != 0xB || (sub != 4 && sub != 5 && sub != 0xC)) return false;
        if (sub == 0xC) {  // POP without PC
            if (n == 0) return false;
            blockTransfer(info, op, here, index, last, 13, 0, regs, n, true, AtEnd, words, int(2 + 2 * n));
            return true;
        }
        const uint32_t low = n;  // PUSH: LR (with R) above the low registers, not counted in the cost
        // r14 comes last in the array and so takes the highest address.
        if (sub == 5) regs[n++] = 14;
        if (n == 0) return false;
        const int32_t all = int32_t(4 * n);
        blockTransfer(info, op, here, index, last, 13, -all, regs, n, false, AtEnd, -all, int(2 + low));
        return true;
    }

    // BX (ARM with condition AL, THUMB with H1 clear), always the block's
    // last instruction: a jump in the same state goes on through the block
    // table, a change of state goes back to the loop.
    bool nativeExchange(uint32_t op, uint32_t here, uint32_t index) {
        uint32_t m;
        if (block->arm) {
            if ((op & 0x0FFFFFF0) != 0x012FFF10 || (op >> 28) != 0xE) return false;
            m = op & 15;
        } else {
            if ((op & 0xFF80) != 0x4700) return false;
            m = (op >> 3) & 15;
        }
        Xbyak::Label other;
        loadRegister(eax, m, here + 2 * isz);
        const int earlier = pendingCost;
        pendingCost = 0;
        test(al, 1);
        if (block->arm) jnz(other, T_NEAR);
        else jz(other, T_NEAR);
        // Same state: ARM (target AND NOT 3) + 4 (ARM state set again, as the
        // handler does), THUMB (target AND NOT 1) + 2.
        if (block->arm) mov(byte[rbx + int(offsetof(CpuStateRecord, armState))], 1);
        and_(eax, block->arm ? ~3u : ~1u);
        // A chained block never reads r15: it is written only on the way out.
        if (recompChaining) {
            mov(edx, eax);
            if (!block->arm) or_(edx, 1);
            dynamicJump(index, 3, earlier);
        } else if (earlier) {
            sub(r12, earlier);
        }
        lea(ecx, ptr[rax + isz]);
        mov(dword[rbx + Reg15], ecx);
        spill();
        mov(rax, JumpStep(3));
        exitWith(index);
        L(other);
        spill();
        if (earlier) sub(r12, earlier);
        mov(byte[rbx + int(offsetof(CpuStateRecord, armState))], block->arm ? 0 : 1);
        and_(eax, block->arm ? ~1u : ~3u);
        add(eax, block->arm ? 2 : 4);
        mov(dword[rbx + Reg15], eax);
        mov(rax, StepRebuild | StepNoTest | (block->arm ? 2 : 0));
        exitWith(index);
        return true;
    }

    // THUMB POP {list, pc}, a function's return (always the block's last
    // instruction): the words straight from EWRAM or IWRAM into the
    // registers, then on to the block at the popped address through the
    // table; anywhere else the handler.
    bool nativePopPc(uint32_t op, uint32_t here, uint32_t index) {
        if (block->arm || (op & 0xFF00) != 0xBD00 || !recompChaining) return false;
        uint8_t regs[8];
        uint32_t n = 0;
        for (uint32_t i = 0; i < 8; ++i)
            if (op & (1u << i)) regs[n++] = uint8_t(i);
        const int cost = int(4 + 2 * n);
        const int32_t last = int32_t(4 * n);  // offset of the popped address
        Xbyak::Label& slow = coldLabel();
        flushCost();
        const uint16_t spilled = dirty;
        mov(eax, R(13));
        mov(edx, eax);
        blockWindow(n + 1, slow);
        for (uint32_t k = 0; k < n; ++k) {
            if (mapped(regs[k])) {
                mov(W(regs[k]), dword[r8 + rsi + int(4 * k)]);
            } else {
                mov(edx, dword[r8 + rsi + int(4 * k)]);
                mov(W(regs[k]), edx);
            }
        }
        mov(edx, dword[r8 + rsi + last]);
        lea(ecx, ptr[rax + last + 4]);
        mov(W(13), ecx);
        constants();  // r8 and r9 served the transfer
        and_(edx, ~1u);
        mov(eax, edx);
        or_(edx, 1);
        dynamicJump(index, cost, 0);
        lea(ecx, ptr[rax + 2]);
        mov(dword[rbx + Reg15], ecx);
        spill();
        mov(rax, JumpStep(cost));
        exitWith(index);
        cold.push_back([=, this, &slow]() {
            L(slow);
            spillMask(spilled);
            callHandler(thumbDecodeTable[op >> 6], op, here);
            exitWith(index);
        });
        return true;
    }

    void handlerCall(const InstrInfo& info, uint32_t op, uint32_t here, uint32_t index, bool last) {
        carriedFlags = KindLogic;
        flushCost();
        syncBefore();
        mov(dword[rbx + Reg15], here + 2 * isz);
        Xbyak::Label fail, next;
        const bool tested = block->arm && (op >> 28) != 0xE;
        if (tested) conditionTest(op >> 28, fail);
        mov(edi, op);
        mov(rax, reinterpret_cast<uintptr_t>(info.handler));
        call(rax);
        if (last && info.ends) {
            if (recompChaining) {
                // On with the registers in the host, as chained blocks expect.
                reload();
                dynamicJump(index);
            }
            exitWith(index);
        } else {
            if (info.mayEnd) {
                mov(rdx, rax);
                shr(rdx, 32);
                mov(ecx, index);
                jnz(exitNoLink, T_NEAR);
            }
            if (info.store) {
                mov(rdx, reinterpret_cast<uintptr_t>(&RecompCodeHit));
                cmp(byte[rdx], 0);
                mov(ecx, index);
                jne(exitNoLink, T_NEAR);
            }
            reload();
            if (last) chain(here + isz, 0, 0, index, true);
            else chargeRax(index, here);
        }
        if (tested) {
            if (!last) jmp(next, T_NEAR);
            L(fail);
            if (last) chain(here + isz, 1, 1, index, false);
            else chargeConst(1, index, here, true);
            L(next);
        }
    }

    // A branch whose target is known: B and BL in ARM state, B, the
    // conditional branches and the second half of BL (after its first half)
    // in THUMB state. True if emitted (always the block's last instruction).
    bool staticBranch(uint32_t op, uint32_t here, uint32_t index) {
        Xbyak::Label fail;
        uint32_t target;
        int cost = 3;
        bool conditional = false, idle = false;
        uint32_t cond = 0xE;
        if (block->arm) {
            const uint32_t hi = (op >> 20) & 0xFF;
            if (hi < 0xA0 || hi >= 0xC0) return false;
            cond = op >> 28;
            conditional = cond != 0xE;
            target = here + 8 + uint32_t(int32_t(op << 8) >> 6);
            idle = hi == 0xAF && ((op >> 4) & 0xF) >= 0xE && (op & 0xFFF00) == 0xFFF00;
        } else if ((op >> 11) == 0x1C || (op >> 11) == 0x1D) {
            target = (here + 4 + uint32_t(int32_t(op << 21) >> 20)) & ~1u;
            idle = ((op >> 6) & 31) == 31;
        } else if ((op >> 12) == 0xD && ((op >> 8) & 15) < 0xE) {
            cond = (op >> 8) & 15;
            conditional = true;
            target = (here + 4 + uint32_t(int32_t(op << 24) >> 23)) & ~1u;
            idle = ((op >> 6) & 3) == 3 && (op & 0xFF) != 0xFF;
        } else if ((op >> 11) == 0x1F && index > 0 && (block->ops[index - 1] >> 11) == 0x1E) {
            const uint32_t high = block->ops[index - 1];
            const uint32_t link = here + 2 + uint32_t(int32_t(high << 21) >> 9);
            target = (link + (op & 0x7FF) * 2) & ~1u;
            cost = 2;
        } else {
            return false;
        }
        if (conditional) conditionTest(cond, fail);
        if (block->arm && ((op >> 24) & 1)) mov(W(14), here + 4);
        if (!block->arm && cost == 2) mov(W(14), (here + 2) | 1);
        if (idle) {
            // A short jump back may close an idle loop: the loop decides, as
            // the interpreter's does, unless the loop is known to work.
            Xbyak::Label working;
            mov(rax, reinterpret_cast<uintptr_t>(&IdleWorking[(here >> 1) & 15]));
            cmp(dword[rax], here);
            je(working, T_NEAR);
            mov(rax, reinterpret_cast<uintptr_t>(&idleArrival));
            mov(dword[rax], here);
            spill();
            if (pendingCost) sub(r12, pendingCost);
            mov(dword[rbx + Reg15], target + isz);
            mov(rax, JumpStep(cost) | StepLoop);
            exitWith(index);
            L(working);
        }
        chain(target, JumpStep(cost), cost, index, false);
        if (conditional) {
            L(fail);
            chain(here + isz, 1, 1, index, false);
        }
        return true;
    }

    // One instruction of the block: native where a form fits, else its handler.
    void emitInstruction(const RecompBlock& b, const InstrInfo& info, uint32_t i, uint32_t here, bool needed) {
        const uint32_t op = b.ops[i];
        flagsNeeded = needed;
        const bool last = i + 1 == b.count;
        secondHalfNext = !b.arm && !last && (b.ops[i + 1] >> 11) == 0x1F;
        // The previous instruction's host flags, for a condition tested first thing.
        carriedFlags = hostFlags;
        hostFlags = KindLogic;
        // A native instruction of cost c: charged with the next, or chained after.
        auto charged = [&](int cost) {
            if (last) chain(here + isz, cost, cost, i, false);
            else chargeConst(cost, i, here);
        };
        if (info.never) {
            charged(1);
            return;
        }
        if (last && (staticBranch(op, here, i) || nativeExchange(op, here, i) || nativePopPc(op, here, i))) return;
        if (b.arm) {
            // A conditional shift by a register, whose cost depends on the
            // condition, is left to the handler where the cost is reported
            // (the counted form, the block's end).
            if (armDataProcessingFits(op) && !(armRegisterShift(op) && (op >> 28) != 0xE && (counted || last))) {
                Xbyak::Label skip;
                const uint32_t cond = op >> 28;
                if (cond != 0xE) conditionTest(cond, skip);
                armDataProcessing(op, here);
                const int cost = armRegisterShift(op) ? 2 : 1;
                if (cond != 0xE) {
                    // A failed condition costs 1: the rest on the executed path.
                    if (cost > 1) sub(r12, cost - 1);
                    L(skip);
                    hostFlags = KindLogic;  // the flags of either path
                }
                charged(cond != 0xE ? 1 : cost);
                return;
            }
            // A multiply costs 4, 1 when its condition fails: a conditional one
            // charges the difference on its own path (where the cost is
            // reported, in the counted form and at the block's end, those are
            // left to the handler).
            const uint32_t cond = op >> 28;
            if (armMultiplyFits(op) && (cond == 0xE || (!counted && !last))) {
                Xbyak::Label skip;
                if (cond != 0xE) conditionTest(cond, skip);
                armMultiply(op, here);
                if (cond != 0xE) {
                    sub(r12, 3);
                    L(skip);
                    hostFlags = KindLogic;
                }
                charged(cond != 0xE ? 1 : 4);
                return;
            }
        } else if (const int cost = thumbNative(op, here)) {
            charged(cost);
            return;
        }
        if (nativeMultiple(info, op, here, i, last)) return;
        // A conditional ARM transfer charges its cost over the 1 of a failed
        // condition on its own path (where the cost is reported, in the
        // counted form and at the block's end, the handler runs it).
        const uint32_t cond = op >> 28;
        if (b.arm && cond < 0xE && !counted && !last && armTransferDecode(op).valid) {
            Xbyak::Label skip;
            conditionTest(cond, skip);
            const int cost = nativeTransfer(info, op, here, i);
            sub(r12, cost - 1);
            L(skip);
            hostFlags = KindLogic;
            charged(1);
            return;
        }
        if (!b.arm || cond == 0xE) {
            if (const int cost = nativeTransfer(info, op, here, i)) {
                charged(cost);
                return;
            }
        }
        handlerCall(info, op, here, i, last);
    }

    void build(const RecompBlock& b, const InfoList& infos, uint32_t address) {
        block = &b;
        isz = b.arm ? 4 : 2;
        pendingCost = 0;
        slots = 0;
        exitLabel = Xbyak::Label();
        exitNoLink = Xbyak::Label();
        epilogue = Xbyak::Label();
        bailout = Xbyak::Label();
        shortLabel = Xbyak::Label();
        countedSlotLabel = Xbyak::Label();
        chainEntryLabel = Xbyak::Label();
        for (int i = 0; i < 4; ++i) {
            slotLabel[i] = Xbyak::Label();
            resumeLabel[i] = Xbyak::Label();
        }
        cacheLabel = Xbyak::Label();
        cacheMissLabel = Xbyak::Label();
        hasCache = false;
        cold.clear();
        dirty = MappedRegisters;
        hostFlags = carriedFlags = KindLogic;
        Xbyak::Label body;
        push(rbx);
        push(rbp);
        push(r12);
        push(r13);
        push(r14);
        push(r15);
        sub(rsp, 8);
        mov(rbx, reinterpret_cast<uintptr_t>(&CpuState));
        mov(r13, reinterpret_cast<uintptr_t>(&HostFlags));
        mov(r12, rdi);
        reload();
        jmp(body, T_NEAR);
        L(chainEntryLabel);
        if (!counted) {
            cmp(r12, int32_t(b.maxPrefix));
            jle(shortLabel, T_NEAR);
        }
        L(body);
        uint8_t liveAfter[RecompMaxInstructions];
        uint8_t live = AllFlags;
        for (uint32_t i = b.count; i-- > 0;) {
            // The counted form may leave after any instruction.
            liveAfter[i] = counted ? AllFlags : live;
            const FlagUse use = b.arm ? armFlagUse(b.ops[i]) : thumbFlagUse(b.ops[i]);
            live = uint8_t((live & ~use.writes) | use.reads);
        }
        for (uint32_t i = 0; i < b.count; ++i) emitInstruction(b, infos[i], i, address + i * isz, liveAfter[i] != 0);
        pendingCost = 0;
        L(exitNoLink);
        xor_(esi, esi);
        L(exitLabel);
        mov(rdx, reinterpret_cast<uintptr_t>(&RecompExit));
        mov(qword[rdx + int(offsetof(RecompExitRecord, step))], rax);
        mov(dword[rdx + int(offsetof(RecompExitRecord, index))], ecx);
        mov(qword[rdx + int(offsetof(RecompExitRecord, link))], rsi);
        mov(rax, reinterpret_cast<uintptr_t>(&b));
        mov(qword[rdx + int(offsetof(RecompExitRecord, block))], rax);
        mov(dword[rdx + int(offsetof(RecompExitRecord, kind))], uint32_t(ExitStep));
        L(epilogue);
        mov(rax, r12);
        add(rsp, 8);
        pop(r15);
        pop(r14);
        pop(r13);
        pop(r12);
        pop(rbp);
        pop(rbx);
        ret();
        L(bailout);
        // Entered chained: the registers are the predecessor's.
        spillMask(MappedRegisters);
        mov(dword[rbx + Reg15], address + isz);
        mov(rdx, reinterpret_cast<uintptr_t>(&RecompExit));
        mov(dword[rdx + int(offsetof(RecompExitRecord, kind))], uint32_t(ExitBailout));
        jmp(epilogue, T_NEAR);
        if (!counted) {
            L(shortLabel);
            jmp(qword[rip + countedSlotLabel]);
        }
        for (const auto& path : cold) path();
        cold.clear();
        coldLabels.clear();
        align(8);
        for (int i = 0; i < slots; ++i) {
            L(slotLabel[i]);
            dq(0);
        }
        if (hasCache) {
            L(cacheLabel);
            dd(0xFFFFFFFF);
            dd(0);
            dq(0);
        }
        if (!counted) {
            L(countedSlotLabel);
            dq(0);
        }
    }

    // Offsets of labels in the generated code.
    size_t offsetOf(const Xbyak::Label& l) const { return size_t(l.getAddress() - getCode()); }
};

// The one emitter, made when the first block is translated. Not a static
// object: one destroyed at exit could be in use by the emulation thread,
// which the exit handlers stop after the static objects are gone.
Emitter* emitter;

bool emitBlock(RecompBlock& b, const InfoList& infos, uint32_t address, bool counted);

}  // namespace
bool recompTranslate(RecompBlock& b, uint32_t address, bool arm) {
    const uint32_t region = address >> 24;
    const RegionEntry& e = CpuState.RegionTable[region];
    const uint32_t isz = arm ? 4 : 2;
    const uint32_t size = e.mask + 1;
    uint32_t offset = address & e.mask;
    b.arm = arm;
    b.count = 0;
    b.hostStart = e.base + offset;
    b.hostEnd = e.base + size;
    b.desyncMask = 0;
    b.maxPrefix = 0;
    InfoList infos;
    // A block ends at the last slot of a buffer: after it the interpreter
    // takes its fetch position from r15 again.
    while (b.count < RecompMaxInstructions && offset <= size - isz) {
        const uint32_t op = arm ? memLoadHost32(e.base + offset) : memLoadHost16(e.base + offset);
        const InstrInfo info = arm ? armInfo(op) : thumbInfo(op);
        if (b.count) b.maxPrefix += infos[b.count - 1].maxCost;
        infos[b.count] = info;
        b.ops[b.count] = op;
        if (info.ends) b.desyncMask |= 1u << b.count;
        ++b.count;
        offset += isz;
        if (info.ends || offset > size - isz) break;
    }
    if (b.count == 0) return false;
    const uint32_t first = RecompRegionPage[region];
    b.page0 = first + ((address & e.mask) >> RecompPageShift);
    b.page1 = first + (((address & e.mask) + b.count * isz - 1) >> RecompPageShift);
    b.counted = nullptr;
    return emitBlock(b, infos, address, false);
}

RecompCode recompCounted(RecompBlock& b) {
    if (!b.counted) {
        const auto start = std::chrono::steady_clock::now();
        InfoList infos;
        for (uint32_t i = 0; i < b.count; ++i) infos[i] = b.arm ? armInfo(b.ops[i]) : thumbInfo(b.ops[i]);
        if (!emitBlock(b, infos, b.key & ~1u, true)) return nullptr;
        ++recompStats.countedTranslated;
        recompStats.translateNanoseconds += uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    }
    return b.counted;
}

namespace {

// Emits the block's code (or its counted form) into the code buffer; the
// block's entry points, or false when the buffer is full.
bool emitBlock(RecompBlock& b, const InfoList& infos, uint32_t address, bool counted) {
    if (!emitter) emitter = new Emitter;
    uint8_t* writable;
    uint8_t* executable = recompCodeNext(&writable);
    emitter->writableDelta = writable - executable;
    emitter->counted = counted;
    emitter->reset();
    emitter->build(b, infos, address);
    uint8_t* code = const_cast<uint8_t*>(emitter->getCode());
    if (emitter->hasCache) {
        const uint64_t miss = uint64_t(reinterpret_cast<uintptr_t>(executable + emitter->offsetOf(emitter->cacheMissLabel)));
        std::memcpy(code + emitter->offsetOf(emitter->cacheLabel) + 8, &miss, 8);
    }
    // The jump slots start at their own resume stubs.
    for (int i = 0; i < emitter->slots; ++i) {
        const uint64_t resume = uint64_t(reinterpret_cast<uintptr_t>(executable + emitter->offsetOf(emitter->resumeLabel[i])));
        std::memcpy(code + emitter->offsetOf(emitter->slotLabel[i]), &resume, 8);
    }
    const size_t chainOffset = emitter->offsetOf(emitter->chainEntryLabel);
    if (!counted) {
        const uint64_t bailout = uint64_t(reinterpret_cast<uintptr_t>(executable + emitter->offsetOf(emitter->bailout)));
        std::memcpy(code + emitter->offsetOf(emitter->countedSlotLabel), &bailout, 8);
    }
    if (!recompCodeCommit(code, uint32_t(emitter->getSize()))) return false;
    if (counted) {
        // Chained entries short of budget go on in the counted form from now on.
        b.counted = reinterpret_cast<RecompCode>(executable);
        uint8_t* entry = executable + chainOffset;
        std::memcpy(b.countedLink, &entry, 8);
        return true;
    }
    b.countedLink = writable + emitter->offsetOf(emitter->countedSlotLabel);
    const int32_t rel = int32_t(emitter->offsetOf(emitter->bailout)) - int32_t(chainOffset + 5);
    b.patch[0] = 0xE9;
    std::memcpy(b.patch + 1, &rel, 4);
    b.code = reinterpret_cast<RecompCode>(executable);
    b.chainEntry = executable + chainOffset;
    b.chainPatch = writable + chainOffset;
    return true;
}

}  // namespace

void recompRelease() {
    delete emitter;
    emitter = nullptr;
}
