// The translator: decodes a guest block once (ARM or THUMB) and emits x86-64
// that runs it. Every instruction runs through the interpreter's own handler
// for its encoding, called with the opcode as an immediate; the condition is
// tested inline, r15 is set as the handler expects, and the costs are taken
// from the budget without a test between the instructions.
#include <xbyak/xbyak.h>

#include <cstddef>

#include "cpu/recompiler/recomp_internal.h"

namespace {

// What the block builder needs to know of one instruction.
struct InstrInfo {
    CpuHandler handler;
    bool ends;      // may write r15, jump, change state or mode: the block ends after it
    bool mayEnd;    // may hand back ending bits (stores, MSR, block transfers)
    bool store;     // may write memory: the block ends after it if it wrote code
    bool never;     // condition NV: never runs, costs 1
    int maxCost;    // the most cycles it can charge without ending bits
};

uint32_t popcount(uint32_t v) { return uint32_t(__builtin_popcount(v)); }

InstrInfo armInfo(uint32_t op) {
    const uint32_t hi = (op >> 20) & 0xFF, lo = (op >> 4) & 0xF;
    const uint32_t rd = (op >> 12) & 15, rn = (op >> 16) & 15;
    InstrInfo info{armDecodeTable[hi * 16 + lo], false, false, false, false, 6};
    if ((op >> 28) == 0xF) {
        info.never = true;
        return info;
    }
    const bool p = (hi >> 4) & 1, w = (hi >> 1) & 1, l = hi & 1;
    if (hi < 0x20) {
        if (lo == 9) {
            if (hi <= 0x03) info.ends = rn == 15;
            else if (hi >= 0x08 && hi <= 0x0F) info.ends = rn == 15 || rd == 15;
            else if (hi == 0x10 || hi == 0x14) {
                info.ends = rd == 15;
                info.store = info.mayEnd = true;
            }
            return info;
        }
        if (lo == 0xB || lo == 0xD || lo == 0xF) {
            if (!l && lo != 0xB) return info;
            info.ends = (l && rd == 15) || ((!p || w) && rn == 15);
            info.store = info.mayEnd = !l;
            return info;
        }
        if (hi == 0x10 || hi == 0x12 || hi == 0x14 || hi == 0x16) {
            if (lo == 0) {
                if (hi == 0x12) info.ends = info.mayEnd = true;        // MSR CPSR
                else if (hi != 0x16) info.ends = rd == 15;             // MRS
            } else if (hi == 0x12 && lo == 1) {
                info.ends = info.mayEnd = true;                        // BX
            }
            return info;
        }
        const uint32_t aluOp = (hi >> 1) & 15;
        info.ends = rd == 15 && (aluOp < 8 || aluOp > 11);
        info.mayEnd = info.ends;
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
        if (hi >= 0x60 && (lo & 1)) return info;
        info.ends = (l && rd == 15) || ((!p || w) && rn == 15);
        info.mayEnd = info.ends || !l;
        info.store = !l;
        return info;
    }
    if (hi < 0xA0) {
        const uint32_t list = op & 0xFFFF;
        info.ends = (l && (list & 0x8000)) || (w && rn == 15);
        info.mayEnd = true;
        info.store = !l;
        info.maxCost = 4 + int(popcount(list));
        return info;
    }
    if (hi < 0xC0 || hi >= 0xF0) {
        info.ends = info.mayEnd = true;  // B, BL, SWI
        info.store = hi >= 0xF0;
    }
    return info;
}

InstrInfo thumbInfo(uint32_t op) {
    InstrInfo info{thumbDecodeTable[op >> 6], false, false, false, false, 4};
    switch (op >> 13) {
    case 2:
        if (op & 0x1000) {
            info.store = info.mayEnd = ((op >> 9) & 7) <= 2;
        } else if (!(op & 0x800) && (op & 0x400)) {
            const uint32_t h = (op >> 6) & 15;
            if (h == 0 || h == 14 || h == 15) break;
            const uint32_t kind = h >> 2;
            const uint32_t rd = (op & 7) | ((h & 2) ? 8 : 0);
            if (kind == 3 || ((kind == 0 || kind == 2) && rd == 15)) info.ends = info.mayEnd = true;
        }
        break;
    case 3:
        info.store = info.mayEnd = !(op & 0x800);
        break;
    case 4:
        info.store = info.mayEnd = !(op & 0x800);
        break;
    case 5:
        if (op & 0x1000) {
            const uint32_t sub = (op >> 8) & 15;
            if (sub == 4 || sub == 5) info.store = true;
            if (sub == 0xD) info.ends = info.mayEnd = true;
            info.maxCost = 4 + 2 * int(popcount(op & 0xFF));
        }
        break;
    case 6:
        if (!(op & 0x1000)) {
            info.store = !(op & 0x800);
            info.maxCost = 4 + 2 * int(popcount(op & 0xFF));
        } else if (((op >> 8) & 15) != 0xE) {
            info.ends = info.mayEnd = true;  // conditional branch, SWI
            info.store = ((op >> 8) & 15) == 0xF;
        }
        break;
    case 7:
        if (((op >> 11) & 3) != 2) info.ends = info.mayEnd = true;
        break;
    default:
        break;
    }
    return info;
}

using namespace Xbyak::util;

constexpr int Reg15 = int(offsetof(CpuStateRecord, reg) + 15 * 4);
constexpr int FlagsField = int(offsetof(CpuStateRecord, flags));
constexpr int CondField = int(offsetof(CpuStateRecord, condTable));

struct Emitter : Xbyak::CodeGenerator {
    Emitter() : Xbyak::CodeGenerator(1 << 16, Xbyak::DontSetProtectRWE) {}

    void build(const RecompBlock& b, const InstrInfo* infos, uint32_t address) {
        const uint32_t isz = b.arm ? 4 : 2;
        Xbyak::Label exitLabel;
        push(rbx);
        push(r12);
        push(rbp);
        mov(rbx, reinterpret_cast<uintptr_t>(&CpuState));
        mov(r12, rdi);
        for (uint32_t i = 0; i < b.count; ++i) {
            const uint32_t op = b.ops[i];
            const InstrInfo& info = infos[i];
            const bool last = i + 1 == b.count;
            const uint32_t here = address + i * isz;
            Xbyak::Label fail, next;
            mov(dword[rbx + Reg15], here + 2 * isz);
            if (info.never) {
                mov(eax, 1);
                if (last) {
                    mov(ecx, i);
                    jmp(exitLabel, T_NEAR);
                } else {
                    sub(r12, 1);
                }
                continue;
            }
            const uint32_t cond = op >> 28;
            const bool tested = b.arm && cond != 0xE;
            if (tested) {
                mov(eax, dword[rbx + FlagsField]);
                shr(eax, 28);
                cmp(byte[rbx + rax + CondField + int(cond * 16)], 0);
                je(fail, T_NEAR);
            }
            mov(edi, op);
            mov(rax, reinterpret_cast<uintptr_t>(info.handler));
            call(rax);
            if (last) {
                mov(ecx, i);
                jmp(exitLabel, T_NEAR);
            } else {
                if (info.mayEnd) {
                    mov(rdx, rax);
                    shr(rdx, 32);
                    mov(ecx, i);
                    jnz(exitLabel, T_NEAR);
                }
                if (info.store) {
                    mov(rdx, reinterpret_cast<uintptr_t>(&RecompCodeHit));
                    cmp(byte[rdx], 0);
                    mov(ecx, i);
                    jne(exitLabel, T_NEAR);
                }
                sub(r12, rax);
            }
            if (tested) {
                jmp(next, T_NEAR);
                L(fail);
                if (last) {
                    mov(eax, 1);
                    mov(ecx, i);
                    jmp(exitLabel, T_NEAR);
                } else {
                    sub(r12, 1);
                }
                L(next);
            }
        }
        L(exitLabel);
        mov(rdx, reinterpret_cast<uintptr_t>(&RecompExit));
        mov(qword[rdx + int(offsetof(RecompExitRecord, step))], rax);
        mov(dword[rdx + int(offsetof(RecompExitRecord, index))], ecx);
        mov(rax, r12);
        pop(rbp);
        pop(r12);
        pop(rbx);
        ret();
    }
};

Emitter* emitter;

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
    b.desyncMask = 0;
    b.maxPrefix = 0;
    InstrInfo infos[RecompMaxInstructions];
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
    if (!emitter) emitter = new Emitter;
    emitter->reset();
    emitter->build(b, infos, address);
    b.code = recompPlaceCode(emitter->getCode(), uint32_t(emitter->getSize()));
    return b.code != nullptr;
}
