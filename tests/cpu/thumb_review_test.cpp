// THUMB handlers one instruction (or a short run) at a time: results, flags,
// costs and where execution goes next, from tables of hand-worked cases; the
// handler families with one handler per register or condition, the region
// rules of the block transfers, the loads of the backup region, and the
// endings of the single stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bus/backup.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

constexpr uint32_t A = 0x03002100;  // the first instruction of every case
constexpr uint32_t D = 0x03001000;  // data
CpuStateRecord& s = CpuState;

using Regs = std::vector<std::pair<int, uint32_t>>;
using Words = std::vector<std::pair<uint32_t, uint32_t>>;

struct ThumbCase {
    const char* name;
    std::vector<uint16_t> code;  // at A
    Regs in;                     // on top of r0-r12 = 0x1000 + n, sp = 0x03007F00, lr = 0x1E
    uint32_t flagsIn;            // N Z C V
    Words memIn;
    Regs out;                    // every other register r0-r14 must keep its value
    uint32_t flagsOut;
    Words memOut;
    int cycles;                  // the slice is this long: the run must end exactly there
    int32_t next;                // the next instruction, relative to A
    bool endsArm = false;
};

uint32_t initial(int r) { return r == 13 ? 0x03007F00u : r == 14 ? 0x1Eu : 0x1000u + uint32_t(r); }

void freshMachine() {
    testMachineStart();
    s.regIE = s.regIF = s.regIME = 0;
    for (auto& t : s.timerRunning) t = 0;
}

// Runs a slice of `budget` cycles from `start` in THUMB state.
void runFromA(int32_t budget, uint32_t start = A) {
    cpuHarnessStartAt(start, true);
    s.lineCycles = budget;
    cpuRunSlices(s, 1);
}

uint32_t nextFetch() { return s.reg[15] - (s.armState ? 4 : 2); }

void runCase(const ThumbCase& c) {
    SCOPED_TRACE(c.name);
    freshMachine();
    uint32_t expect[15];
    for (int r = 0; r < 15; ++r) s.reg[r] = expect[r] = initial(r);
    for (auto [r, v] : c.in) s.reg[r] = expect[r] = v;
    for (auto [r, v] : c.out) expect[r] = v;
    s.flags = c.flagsIn << 28;
    cpuHarnessPoke16(A, c.code);
    for (auto [a, v] : c.memIn) cpuHarnessPoke32(a, {v});
    runFromA(c.cycles);
    EXPECT_EQ(s.sliceCycles, c.cycles);
    EXPECT_EQ(nextFetch(), A + uint32_t(c.next)) << std::hex << "next at 0x" << nextFetch();
    EXPECT_EQ(s.armState, c.endsArm ? 1 : 0);
    EXPECT_EQ(s.halted, 0);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(s.reg[r], expect[r]) << "r" << r;
    EXPECT_EQ(s.flags >> 28, c.flagsOut);
    for (auto [a, v] : c.memOut) EXPECT_EQ(cpuHarnessPeek32(a), v) << std::hex << "word at 0x" << a;
}

const ThumbCase Cases[] = {
    // ---- shifts and arithmetic ----
    {"LSL r0, r1, #31: C from bit 1, V kept", {0x07C8}, {{1, 3}}, 0x1, {}, {{0, 0x80000000}}, 0xB, {}, 1, 2},
    {"ASR r0, r1, #0 of a positive value: shift by 32", {0x1008}, {{1, 0x7FFFFFFF}}, 0x3, {}, {{0, 0}}, 0x5, {}, 1, 2},
    {"ADD r0, r1, #7 wrapping to zero", {0x1DC8}, {{1, 0xFFFFFFF9}}, 0x0, {}, {{0, 0}}, 0x6, {}, 1, 2},
    {"NEG r0, r1 of 0x80000000: N and V, no carry", {0x4248}, {{1, 0x80000000}}, 0x2, {}, {{0, 0x80000000}}, 0x9, {}, 1, 2},
    {"ADC r0, r1 carrying into the sign bit", {0x4148}, {{0, 0x7FFFFFFF}, {1, 0}}, 0x2, {}, {{0, 0x80000000}}, 0x9, {}, 1, 2},
    {"SBC r0, r1 with C clear borrows one", {0x4188}, {{0, 0x80000000}, {1, 0}}, 0x0, {}, {{0, 0x7FFFFFFF}}, 0x3, {}, 1, 2},
    {"SBC r0, r1 with C set subtracts only", {0x4188}, {{0, 0}, {1, 0}}, 0x2, {}, {{0, 0}}, 0x6, {}, 1, 2},
    {"CMN r0, r1 to zero with carry and overflow", {0x42C8}, {{0, 0x80000000}, {1, 0x80000000}}, 0x0, {}, {}, 0x7, {}, 1, 2},
    {"MUL r0, r1 keeps C and V", {0x4348}, {{0, 0x10000}, {1, 0x10000}}, 0x3, {}, {{0, 0}}, 0x7, {}, 1, 2},
    {"MUL r0, r1 with a negative result", {0x4348}, {{0, 0xFFFFFFFF}, {1, 3}}, 0x0, {}, {{0, 0xFFFFFFFD}}, 0x8, {}, 1, 2},
    {"LSR r0, r1 takes the amount from the low byte", {0x40C8}, {{0, 0x80000000}, {1, 0x101}}, 0x2, {}, {{0, 0x40000000}}, 0x0, {}, 2, 2},
    {"LSR r0, r1 by 33 gives 0 and C clear", {0x40C8}, {{0, 0xFFFFFFFF}, {1, 33}}, 0x2, {}, {{0, 0}}, 0x4, {}, 2, 2},
    {"ROR r0, r1 with a low byte of 0 keeps the value and C", {0x41C8}, {{0, 0x12345678}, {1, 0x100}}, 0x3, {}, {}, 0x3, {}, 2, 2},
    // ---- high registers ----
    {"ADD r0, pc reads the instruction + 4, unaligned", {0x0000, 0x4478}, {{0, 1}}, 0x0, {}, {{0, A + 7}}, 0x0, {}, 2, 4},
    {"CMP r8, r9 with two high registers", {0x45C8}, {{8, 5}, {9, 5}}, 0x0, {}, {}, 0x6, {}, 1, 2},
    {"MOV pc, r8 jumps with bit 0 cleared", {0x46C7}, {{8, A + 0x41}}, 0x0, {}, {}, 0x0, {}, 2, 0x40},
    {"BX r8 to THUMB code", {0x4740}, {{8, A + 0x21}}, 0x0, {}, {}, 0x0, {}, 3, 0x20},
    {"BX with H1 set does nothing", {0x4780}, {{0, A + 0x21}}, 0x0, {}, {}, 0x0, {}, 1, 2},
    {"BX r0 to ARM with bit 1 set: free, the word below", {0x4700}, {{0, A + 0x22}}, 0x0,
     {{A + 0x20, 0xE1A00000}}, {}, 0x0, {}, 1, 0x24, true},
    // ---- branches ----
    {"BEQ backward", {0xD0FC}, {}, 0x4, {}, {}, 0x4, {}, 3, -4},
    {"B backward", {0xE7FC}, {}, 0x0, {}, {}, 0x0, {}, 3, -4},
    {"11101 backward: bit 11 is ignored", {0xEFFC}, {}, 0x0, {}, {}, 0x0, {}, 3, -4},
    {"B forward by the largest offset", {0xE3FF}, {}, 0x0, {}, {}, 0x0, {}, 3, 0x802},
    {"BL first half alone, backward", {0xF7FF}, {}, 0x0, {}, {{14, A + 4 - 0x1000}}, 0x0, {}, 2, 2},
    {"BL second half alone uses r14 as it is", {0xF801}, {{14, A + 0x101}}, 0x0, {}, {{14, A + 3}}, 0x0, {}, 2, 0x102},
    {"BL pair 0x1000 ahead", {0xF001, 0xF800}, {}, 0x0, {}, {{14, A + 5}}, 0x0, {}, 4, 0x1004},
    {"BL pair backward to itself", {0xF7FF, 0xFFFE}, {}, 0x0, {}, {{14, A + 5}}, 0x0, {}, 4, 0},
    {"SWI of a service with no effect costs 3", {0xDF19}, {}, 0x0, {}, {}, 0x0, {}, 3, 2},
    {"SWI 0x82 is no service (not Halt): the whole byte counts", {0xDF82}, {}, 0x0, {}, {}, 0x0, {}, 3, 2},
    // ---- loads and stores ----
    {"LDRH r0, [r1, #2] at an odd address rotates", {0x8848}, {{1, D + 1}}, 0x0, {{D, 0x1234ABCD}},
     {{0, 0x34000012}}, 0x0, {}, 3, 2},
    {"LDRB r0, [r1, #31]", {0x7FC8}, {{1, D}}, 0x0, {{D + 28, 0xAB000000}}, {{0, 0xAB}}, 0x0, {}, 3, 2},
    {"LDR r0, [r1, #124]", {0x6FC8}, {{1, D}}, 0x0, {{D + 124, 0xCAFEBABE}}, {{0, 0xCAFEBABE}}, 0x0, {}, 3, 2},
    {"LDR r0, [r1, r2] two bytes past a word rotates by 16", {0x5888}, {{1, D}, {2, 2}}, 0x0, {{D, 0x11223344}},
     {{0, 0x33441122}}, 0x0, {}, 3, 2},
    {"LDSB r0, [r1, r2] of a positive byte", {0x5688}, {{1, D}, {2, 3}}, 0x0, {{D, 0x7F000000}}, {{0, 0x7F}}, 0x0, {}, 3, 2},
    {"LDSH r0, [r1, r2] aligned and negative", {0x5E88}, {{1, D}, {2, 2}}, 0x0, {{D, 0x80010000}},
     {{0, 0xFFFF8001}}, 0x0, {}, 3, 2},
    {"LDR r0, [sp, #4] from a misaligned sp rotates", {0x9801}, {{13, D + 1}}, 0x0, {{D + 4, 0x11223344}},
     {{0, 0x44112233}}, 0x0, {}, 3, 2},
    {"STR r0, [sp, #4]", {0x9001}, {{0, 0x55}, {13, D}}, 0x0, {}, {}, 0x0, {{D + 4, 0x55}}, 2, 2},
    {"STRH r0, [r1, #2] at an odd address writes the aligned halfword", {0x8048}, {{0, 0x1BEEF}, {1, D + 1}}, 0x0, {},
     {}, 0x0, {{D, 0xBEEF0000}}, 2, 2},
    {"STR r0, [r1, r2] misaligned writes the aligned word", {0x5088}, {{0, 0x12345678}, {1, D}, {2, 3}}, 0x0, {}, {},
     0x0, {{D, 0x12345678}}, 2, 2},
    // ---- block transfers ----
    {"PUSH {r0, lr}: lr above r0", {0xB501}, {{0, 0x11}, {14, 0x22}, {13, D + 0x10}}, 0x0, {}, {{13, D + 8}}, 0x0,
     {{D + 8, 0x11}, {D + 12, 0x22}, {D + 16, 0}}, 3, 2},
    {"PUSH {r0-r7} costs 2 + 8", {0xB4FF}, {{13, D + 0x20}}, 0x0, {}, {{13, D}}, 0x0,
     {{D, 0x1000}, {D + 4, 0x1001}, {D + 28, 0x1007}}, 10, 2},
    {"POP {r0, pc} with bit 0 clear stays THUMB", {0xBD01}, {{13, D}}, 0x0, {{D, 0x77}, {D + 4, A + 0x40}},
     {{0, 0x77}, {13, D + 8}}, 0x0, {}, 6, 0x40},
    {"POP {pc} with bit 0 set", {0xBD00}, {{13, D}}, 0x0, {{D, A + 0x31}}, {{13, D + 4}}, 0x0, {}, 4, 0x30},
    {"POP {r1-r3} costs 2 + 2n", {0xBC0E}, {{13, D}}, 0x0, {{D, 1}, {D + 4, 2}, {D + 8, 3}},
     {{1, 1}, {2, 2}, {3, 3}, {13, D + 12}}, 0x0, {}, 8, 2},
    {"LDMIA r1!, {r0, r2}", {0xC905}, {{1, D}}, 0x0, {{D, 0xA}, {D + 4, 0xB}}, {{0, 0xA}, {2, 0xB}, {1, D + 8}}, 0x0, {}, 6, 2},
    {"LDMIA r0!, {r0, r1} keeps the loaded r0", {0xC803}, {{0, D}}, 0x0, {{D, 0xA}, {D + 4, 0xB}},
     {{0, 0xA}, {1, 0xB}}, 0x0, {}, 6, 2},
    {"LDMIA r1!, {} changes nothing", {0xC900}, {{1, D}}, 0x0, {}, {}, 0x0, {}, 2, 2},
    {"STMIA r1!, {} stores nothing", {0xC100}, {{1, D}}, 0x0, {}, {}, 0x0, {{D, 0}}, 2, 2},
    {"STMIA r1!, {r0, r1} stores the old base", {0xC103}, {{1, D}}, 0x0, {}, {{1, D + 8}}, 0x0,
     {{D, 0x1000}, {D + 4, D}}, 4, 2},
    {"PUSH with sp in region 0x00 does nothing", {0xB501}, {{13, 0x3000}}, 0x0, {}, {}, 0x0,
     {{0x2FF8, 0}, {0x2FFC, 0}}, 1, 2},
    {"POP {r0, pc} with sp in region 0x00 does nothing", {0xBD01}, {{13, 0x100}}, 0x0, {}, {}, 0x0, {}, 1, 2},
    {"STMIA with a base in region 0x00 does nothing", {0xC101}, {{1, 0x2000}}, 0x0, {}, {}, 0x0, {{0x2000, 0}}, 1, 2},
    {"LDMIA with a base in region 0x00 does nothing", {0xC901}, {{1, 0}}, 0x0, {}, {}, 0x0, {}, 1, 2},
};

}  // namespace

TEST(ThumbReview, InstructionTable) {
    for (const ThumbCase& c : Cases) runCase(c);
}

// Every condition under every flag combination, forward and backward (the
// short jumps back have handlers of their own): taken costs 3 and goes to the
// target, not taken costs 1.
TEST(ThumbReview, ConditionalBranchEveryConditionAndFlags) {
    freshMachine();
    struct Offset {
        uint16_t field;
        int32_t target;  // from A
    };
    for (const Offset o : {Offset{0x04, 12}, Offset{0xFC, -4}, Offset{0xC0, -124}}) {
        for (uint32_t c = 0; c < 14; ++c) {
            for (uint32_t f = 0; f < 16; ++f) {
                const bool n = f & 8, z = f & 4, cf = f & 2, v = f & 1;
                const bool taken[14] = {z, !z, cf, !cf, n, !n, v, !v, cf && !z, !cf || z, n == v, n != v,
                                        !z && n == v, z || n != v};
                cpuHarnessPoke16(A, {uint16_t(0xD000 | c << 8 | o.field)});
                s.flags = f << 28;
                runFromA(1);
                EXPECT_EQ(s.sliceCycles, taken[c] ? 3 : 1) << "condition " << c << " flags " << f;
                EXPECT_EQ(nextFetch(), A + (taken[c] ? uint32_t(o.target) : 2u))
                    << "condition " << c << " flags " << f << " offset " << o.target;
            }
        }
    }
}

// The handler families with one handler per register: each uses its own.
TEST(ThumbReview, EveryRegisterOfTheRegisterFamilies) {
    for (uint32_t rd = 0; rd < 8; ++rd) {
        SCOPED_TRACE(rd);
        freshMachine();
        auto step = [](uint16_t opcode, uint32_t at = A) {
            cpuHarnessPoke16(at, {opcode});
            runFromA(1, at);
        };
        step(uint16_t(0x2000 | rd << 8 | (0x40 + rd)));  // mov rd, #0x40 + rd
        EXPECT_EQ(s.reg[rd], 0x40 + rd);
        step(uint16_t(0x3000 | rd << 8 | 0x10));  // add rd, #0x10
        EXPECT_EQ(s.reg[rd], 0x50 + rd);
        step(uint16_t(0x3800 | rd << 8 | 0x51));  // sub rd, #0x51
        EXPECT_EQ(s.reg[rd], rd - 1);
        EXPECT_EQ(s.flags >> 28, rd == 0 ? 0x8u : rd == 1 ? 0x6u : 0x2u);
        s.reg[rd] = 7;
        step(uint16_t(0x2800 | rd << 8 | 7));  // cmp rd, #7
        EXPECT_EQ(s.flags >> 28, 0x6u);

        cpuHarnessPoke32(A + 8, {0xC0DE0000 + rd});
        step(uint16_t(0x4800 | rd << 8 | 1));  // ldr rd, [pc, #4]
        EXPECT_EQ(s.reg[rd], 0xC0DE0000 + rd);
        EXPECT_EQ(s.sliceCycles, 3);

        s.reg[13] = D;
        cpuHarnessPoke32(D + 8, {0x5EED0000 + rd});
        step(uint16_t(0x9800 | rd << 8 | 2));  // ldr rd, [sp, #8]
        EXPECT_EQ(s.reg[rd], 0x5EED0000 + rd);
        s.reg[rd] = 0xFACE0000 + rd;
        step(uint16_t(0x9000 | rd << 8 | 3));  // str rd, [sp, #12]
        EXPECT_EQ(cpuHarnessPeek32(D + 12), 0xFACE0000 + rd);
        EXPECT_EQ(s.sliceCycles, 2);

        step(uint16_t(0xA000 | rd << 8 | 3), A + 2);  // add rd, pc, #12 two bytes past a word
        EXPECT_EQ(s.reg[rd], A + 4 + 12);
        step(uint16_t(0xA800 | rd << 8 | 5));  // add rd, sp, #20
        EXPECT_EQ(s.reg[rd], D + 20);

        // STMIA and LDMIA with rd as the base, one other register listed.
        const uint32_t other = (rd + 1) & 7;
        s.reg[rd] = D + 0x40;
        s.reg[other] = 0x0BE00000 + rd;
        step(uint16_t(0xC000 | rd << 8 | 1u << other));  // stmia rd!, {other}
        EXPECT_EQ(cpuHarnessPeek32(D + 0x40), 0x0BE00000 + rd);
        EXPECT_EQ(s.reg[rd], D + 0x44);
        EXPECT_EQ(s.sliceCycles, 3);
        s.reg[rd] = D + 0x40;
        s.reg[other] = 0;
        step(uint16_t(0xC800 | rd << 8 | 1u << other));  // ldmia rd!, {other}
        EXPECT_EQ(s.reg[other], 0x0BE00000 + rd);
        EXPECT_EQ(s.reg[rd], D + 0x44);
        EXPECT_EQ(s.sliceCycles, 4);
    }
}

// The eight register-offset operations with each offset register.
TEST(ThumbReview, EveryRegisterOffsetOperationAndOffsetRegister) {
    const uint32_t W = 0x8485C6C7, V = 0x12345678;
    struct Op {
        const char* name;
        bool load;
        uint32_t expected;  // the loaded value, or the word at D + 4 after the store
    };
    const Op ops[8] = {
        {"STR", false, V}, {"STRH", false, 0x84855678}, {"STRB", false, 0x8485C678}, {"LDSB", true, 0xFFFFFFC7},
        {"LDR", true, W},  {"LDRH", true, 0xC6C7},      {"LDRB", true, 0xC7},        {"LDSH", true, 0xFFFFC6C7},
    };
    for (uint32_t op = 0; op < 8; ++op) {
        for (uint32_t ro = 0; ro < 8; ++ro) {
            SCOPED_TRACE(std::string(ops[op].name) + " with Ro = r" + std::to_string(ro));
            freshMachine();
            const uint32_t rd = (ro + 1) & 7, rb = (ro + 2) & 7;
            s.reg[ro] = 4;
            s.reg[rb] = D;
            s.reg[rd] = V;
            cpuHarnessPoke32(D + 4, {W});
            cpuHarnessPoke16(A, {uint16_t(0x5000 | op << 9 | ro << 6 | rb << 3 | rd)});
            runFromA(1);
            EXPECT_EQ(s.sliceCycles, ops[op].load ? 3 : 2);
            if (ops[op].load)
                EXPECT_EQ(s.reg[rd], ops[op].expected);
            else
                EXPECT_EQ(cpuHarnessPeek32(D + 4), ops[op].expected);
        }
    }
}

// Single loads of the backup region return the routine's result as it is;
// the inline block loads read through the table and see the filler word.
TEST(ThumbReview, BackupRegionLoads) {
    struct Load {
        const char* name;
        uint16_t opcode;
        uint32_t r1, sp;
        uint32_t expected;
    };
    const Load loads[] = {
        {"LDR at an odd address: no rotation", 0x6808, 0x0E000001, 0, 0x81},
        {"LDRH at an odd address: no rotation", 0x8808, 0x0E000001, 0, 0x81},
        {"LDSB: no sign extension", 0x5688, 0x0E000000, 0, 0x80},
        {"LDSH: no sign extension", 0x5E88, 0x0E000001, 0, 0x81},
        {"LDR SP-relative", 0x9801, 0, 0x0E000000, 0x84},
        {"POP reads the filler word", 0xBC01, 0, 0x0E000000, 0x544B5483},
        {"LDMIA reads the filler word", 0xC901, 0x0E000000, 0, 0x544B5483},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(l.name);
        freshMachine();
        for (int i = 0; i < 8; ++i) BackupBuffer[i] = uint8_t(0x80 + i);
        s.reg[1] = l.r1;
        s.reg[2] = 0;
        s.reg[13] = l.sp;
        cpuHarnessPoke16(A, {l.opcode});
        runFromA(1);
        EXPECT_EQ(s.reg[0], l.expected);
    }
}

// The inline PUSH writes the I/O image directly: no register write runs.
TEST(ThumbReview, PushIntoTheIoRegionWritesOnlyTheImage) {
    freshMachine();
    s.reg[13] = 0x04000054;
    s.reg[0] = 0x3F41;
    cpuHarnessPoke16(A, {0xB401});  // push {r0}
    runFromA(1);
    EXPECT_EQ(s.reg[13], 0x04000050u);
    EXPECT_EQ(ioImageRead16(0x050), 0x3F41u);
    EXPECT_EQ(s.IoShadow[Shadow::BLDCNT], 0u);
}

// STMIA with an I/O base: the base is written back right after the first
// store, 2 cycles whatever the count.
TEST(ThumbReview, StmiaIntoIoWritesTheBaseBackAfterTheFirstStore) {
    freshMachine();
    s.reg[0] = 0x02000010;
    s.reg[1] = 0x040000B0;  // DMA0SAD
    cpuHarnessPoke16(A, {0xC103});  // stmia r1!, {r0, r1}
    runFromA(2);
    EXPECT_EQ(s.sliceCycles, 2);
    EXPECT_EQ(s.reg[1], 0x040000B8u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0SAD_L], 0x0010u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0DAD_L], 0x00B8u);  // the final base
    EXPECT_EQ(s.IoShadow[Shadow::DMA0DAD_H], 0x0400u);

    freshMachine();
    s.reg[0] = 0x040000B0;
    cpuHarnessPoke16(A, {0xC001});  // stmia r0!, {r0}: the first register stores the old base
    runFromA(2);
    EXPECT_EQ(s.reg[0], 0x040000B4u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0SAD_L], 0x00B0u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0SAD_H], 0x0400u);

    freshMachine();
    s.reg[0] = 0x040000B0;
    cpuHarnessPoke16(A, {0xC000, 0xC000});  // stmia r0!, {} twice
    runFromA(2);
    EXPECT_EQ(s.reg[0], 0x040000B0u);
    EXPECT_EQ(nextFetch(), A + 2);
}

// A byte store to HALTCNT halts and the rest of the slice passes; the word
// and halfword stores to the same register do not halt.
TEST(ThumbReview, ByteStoresToHaltcntHalt) {
    struct Store {
        const char* name;
        uint16_t opcode;
        bool halts;
    };
    const Store stores[] = {
        {"STRB r1, [r0, #1]", 0x7041, true},
        {"STRB r1, [r0, r2]", 0x5481, true},
        {"STRH r1, [r0, #0]", 0x8001, false},
        {"STR r1, [r0, #0]", 0x6001, false},
    };
    for (const Store& st : stores) {
        SCOPED_TRACE(st.name);
        freshMachine();
        s.reg[0] = 0x04000300;
        s.reg[1] = 0;
        s.reg[2] = 1;
        cpuHarnessPoke16(A, {st.opcode});
        runFromA(500);
        EXPECT_EQ(s.halted, st.halts ? 1 : 0);
        EXPECT_EQ(s.sliceCycles, 500);
        if (st.halts) {
            EXPECT_EQ(nextFetch(), A + 2);
        }
    }
}

// With sliceBreak pending, every single store ends the slice at once without
// its own cost; loads and the block stores do not look at it.
TEST(ThumbReview, PendingSliceBreakEndsTheSliceAtEverySingleStore) {
    struct Instruction {
        const char* name;
        uint16_t opcode;
        bool ends;
    };
    const Instruction list[] = {
        {"STR r1, [r0, #0]", 0x6001, true},  {"STRH r1, [r0, #0]", 0x8001, true}, {"STRB r1, [r0, #0]", 0x7001, true},
        {"STR r1, [r0, r2]", 0x5081, true},  {"STRH r1, [r0, r2]", 0x5281, true}, {"STRB r1, [r0, r2]", 0x5481, true},
        {"STR r1, [sp, #0]", 0x9100, true},  {"LDR r1, [r0, #0]", 0x6801, false}, {"PUSH {r0}", 0xB401, false},
        {"STMIA r0!, {r1}", 0xC002, false},
    };
    for (const Instruction& i : list) {
        SCOPED_TRACE(i.name);
        freshMachine();
        s.reg[0] = D;
        s.reg[1] = 0x99;
        s.reg[2] = 4;
        s.reg[13] = D + 0x40;
        s.sliceBreak = 1;
        cpuHarnessPoke16(A, std::vector<uint16_t>(20, 0x0000));  // lsl r0, r0, #0
        cpuHarnessPoke16(A + 2, {i.opcode});
        runFromA(10);
        if (i.ends) {
            EXPECT_EQ(s.sliceCycles, 1);
            EXPECT_EQ(nextFetch(), A + 4);
        } else {
            EXPECT_GE(s.sliceCycles, 10);
            EXPECT_GT(nextFetch(), A + 4);
        }
    }
}

// The inline PUSH and STMIA have no write protection: they write the ROM
// buffer, which the bus store (STR) leaves alone.
TEST(ThumbReview, InlineStoresIntoRomWriteTheBufferBusStoresDoNot) {
    freshMachine();
    const uint32_t rom = 0x08000F00;
    uint8_t* host = memHostAddress(rom);
    const std::vector<uint8_t> saved(host, host + 20);
    memStoreHost32(host + 16, 0x5A5A5A5A);
    s.reg[0] = 0x11111111;
    s.reg[1] = rom + 4;
    s.reg[2] = 0x22222222;
    s.reg[3] = 0x33333333;
    s.reg[13] = rom + 4;
    cpuHarnessPoke16(A, {0xB401, 0xC104, 0x608B});  // push {r0}; stmia r1!, {r2}; str r3, [r1, #8]
    runFromA(2 + 1 + 2 + 1 + 2);
    EXPECT_EQ(nextFetch(), A + 6);
    EXPECT_EQ(cpuHarnessPeek32(rom), 0x11111111u);
    EXPECT_EQ(cpuHarnessPeek32(rom + 4), 0x22222222u);
    EXPECT_EQ(cpuHarnessPeek32(rom + 16), 0x5A5A5A5Au);
    std::copy(saved.begin(), saved.end(), host);
}

// A service that leaves ARM state and a new r15 (SoftReset) is followed at
// once: the ARM instruction there runs in the same slice, the SWI free.
TEST(ThumbReview, SwiIntoArmStateFollowsTheNewPc) {
    freshMachine();
    memWrite8(0x03007FFA, 1);                       // SoftReset continues in EWRAM
    cpuHarnessPoke32(0x02000000, {0xE3A00005});     // mov r0, #5
    cpuHarnessPoke16(A, {0xDF00});                  // swi 0
    s.reg[0] = 0;
    runFromA(1);
    EXPECT_EQ(s.armState, 1);
    EXPECT_EQ(s.mode, uint32_t(ModeSystem));
    EXPECT_EQ(s.reg[0], 5u);
    EXPECT_EQ(s.sliceCycles, 1);
    EXPECT_EQ(s.reg[15], 0x02000008u);
}

// A taken branch that uses up the slice leaves r15 = target + 2; the next
// slice starts at the target.
TEST(ThumbReview, TakenBranchAtTheSliceEndResumesAtTheTarget) {
    freshMachine();
    cpuHarnessPoke16(A, {0xD001, 0x2001, 0x2002, 0x2003});  // beq A + 6; mov r0, #1; #2; #3
    s.flags = 0x40000000;
    s.reg[0] = 0;
    runFromA(3);
    EXPECT_EQ(s.reg[15], A + 6 + 2);
    EXPECT_EQ(s.reg[0], 0u);
    s.lineCycles = 1;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.reg[0], 3u);
    EXPECT_EQ(s.reg[15], A + 8 + 2);
}
