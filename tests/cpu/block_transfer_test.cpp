// ARM block transfers: every addressing mode, write-back order, the S-bit
// forms and their costs, from one table of cases.
#include <gtest/gtest.h>

#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

constexpr uint32_t Code = 0x03002000;
constexpr uint32_t Base = 0x03001010;  // window: Base - 12 .. Base + 12
CpuStateRecord& s = CpuState;

enum Mode { IA, IB, DA, DB };

// Builds the ARM encoding of a block transfer with the condition "always". For example, IA with
// write-back, a store, base r0 and list 0x3 gives 0xE8A00003.
uint32_t block(Mode m, bool sBit, bool w, bool load, uint32_t rn, uint32_t list) {
    // P (bit 24) moves the address before each transfer and U (bit 23) counts upwards, so IB sets
    // both and DA neither.
    const uint32_t p = (m == IB || m == DB) ? 1 : 0, u = (m == IA || m == IB) ? 1 : 0;
    return 0xE8000000 | p << 24 | u << 23 | uint32_t(sBit) << 22 | uint32_t(w) << 21 | uint32_t(load) << 20 | rn << 16 | list;
}

struct BlockCase {
    const char* name;
    uint32_t opcode;
    // Only the misaligned case uses it. With 2, the words still go to Base and Base + 4, but the
    // write-back keeps the low bits: Base + 2 + 8 = Base + 10.
    uint32_t baseOffset;  // added to Base for the base register
    // Entry 3 is Base itself. STMDB of r0 to r2 from Base thus fills entries 0 to 2, the lowest
    // register at the lowest address. Loads leave the array empty and it is not compared.
    uint32_t window[7];   // expected words at Base - 12 .. Base + 12 (stores)
    uint32_t expectReg[3]; // expected r0, r1, r2 afterwards
    // In this table the cost is 2 + n for n registers, and 4 + n for the ^ loads with write-back.
    // An empty list counts as n = 0. The number also serves as the length of the slice.
    int cycles;
};

constexpr uint32_t B = Base;
// Registers before: r0 = 0x100, r1 = 0x101, r2 = 0x102, except the base.
// Memory before a load: Base + 4k holds 0xA030 + 0x10 * k.
const BlockCase Cases[] = {
    {"STMIA r0!, {r0, r1}: base first stores its old value", block(IA, false, true, false, 0, 0x3), 0,
     {0, 0, 0, B, 0x101, 0, 0}, {B + 8, 0x101, 0x102}, 4},
    {"STMIA r1!, {r0, r1}: later base stores the final value", block(IA, false, true, false, 1, 0x3), 0,
     {0, 0, 0, 0x100, B + 8, 0, 0}, {0x100, B + 8, 0x102}, 4},
    {"STMIB r1!, {r0, r1}", block(IB, false, true, false, 1, 0x3), 0,
     {0, 0, 0, 0, 0x100, B + 8, 0}, {0x100, B + 8, 0x102}, 4},
    {"STMDA r0!, {r0, r1}: r1 at Rn first, r0 with Rn - 8 at Rn - 4", block(DA, false, true, false, 0, 0x3), 0,
     {0, 0, B - 8, 0x101, 0, 0, 0}, {B - 8, 0x101, 0x102}, 4},
    {"STMDB r1!, {r1, r2} inline: base stored before write-back", block(DB, false, true, false, 1, 0x6), 0,
     {0, B, 0x102, 0, 0, 0, 0}, {0x100, B - 8, 0x102}, 4},
    {"STMDB^ r1!, {r1, r2} routine: write-back after the first store", block(DB, true, true, false, 1, 0x6), 0,
     {0, B - 8, 0x102, 0, 0, 0, 0}, {0x100, B - 8, 0x102}, 4},
    {"STMDB r2, {r0-r2}", block(DB, false, false, false, 2, 0x7), 0,
     {0x100, 0x101, B, 0, 0, 0, 0}, {0x100, 0x101, B}, 5},
    {"STMIA r0, {r0, r1} without write-back", block(IA, false, false, false, 0, 0x3), 0,
     {0, 0, 0, B, 0x101, 0, 0}, {B, 0x101, 0x102}, 4},
    {"STMIA r2!, {r0, r1} from a misaligned base", block(IA, false, true, false, 2, 0x3), 2,
     {0, 0, 0, 0x100, 0x101, 0, 0}, {0x100, 0x101, B + 10}, 4},
    {"STMIA r0, {} stores nothing", block(IA, false, true, false, 0, 0), 0,
     {0, 0, 0, 0, 0, 0, 0}, {B, 0x101, 0x102}, 2},
    {"LDMIA r2!, {r0, r1}", block(IA, false, true, true, 2, 0x3), 0, {}, {0xA030, 0xA040, B + 8}, 4},
    {"LDMIB r2!, {r0, r1}", block(IB, false, true, true, 2, 0x3), 0, {}, {0xA040, 0xA050, B + 8}, 4},
    {"LDMDA r2!, {r0, r1}", block(DA, false, true, true, 2, 0x3), 0, {}, {0xA020, 0xA030, B - 8}, 4},
    {"LDMDB r2!, {r0, r1}", block(DB, false, true, true, 2, 0x3), 0, {}, {0xA010, 0xA020, B - 8}, 4},
    {"LDMIA r0!, {r0, r1}: the loaded base wins", block(IA, false, true, true, 0, 0x3), 0, {}, {0xA030, 0xA040, 0x102}, 4},
    {"LDMDB r1!, {r0, r1}: the loaded base wins", block(DB, false, true, true, 1, 0x3), 0, {}, {0xA010, 0xA020, 0x102}, 4},
    {"LDMIB r0!, {} leaves r0", block(IB, false, true, true, 0, 0), 0, {}, {B, 0x101, 0x102}, 2},
    {"LDMIA r2, {r1}^ in System mode", block(IA, true, false, true, 2, 0x2), 0, {}, {0x100, 0xA030, B}, 3},
    {"LDMIA r2!, {r1}^ costs 4 + n", block(IA, true, true, true, 2, 0x2), 0, {}, {0x100, 0xA030, B + 4}, 5},
    {"LDMIA r2!, {}^ costs 4", block(IA, true, true, true, 2, 0), 0, {}, {0x100, 0x101, B}, 4},
};

// Brings the machine to the state that the table assumes and leaves r15 at the instruction, ready
// for a slice or a single step.
void prepare(const BlockCase& c) {
    testMachineStart();
    s.regIE = 0;
    for (auto& t : s.timerRunning) t = 0;
    s.reg[0] = 0x100;
    s.reg[1] = 0x101;
    s.reg[2] = 0x102;
    // Bits 16 to 19 of the opcode name the base register. This has to follow the three fixed
    // values, since the base is one of those registers and must replace its marker.
    s.reg[(c.opcode >> 16) & 15] = Base + c.baseOffset;
    const bool load = c.opcode & (1u << 20);
    // For loads the words run from 0xA000 at Base - 12 to 0xA060 at Base + 12. A negative k wraps
    // as unsigned and still comes out right: k = -1 gives 0xA020. For stores the window is zeroed,
    // so a stray write shows.
    for (int k = -3; k <= 3; ++k) cpuHarnessPoke32(Base + 4 * k, {load ? 0xA030u + 0x10u * uint32_t(k) : 0u});
    cpuHarnessPoke32(Code, {c.opcode, 0xE1A00000, 0xE1A00000});
    cpuHarnessStartAt(Code, false);
}

}  // namespace

TEST(CpuBlockTransfer, OrdersWriteBackAndCosts) {
    for (const BlockCase& c : Cases) {
        prepare(c);
        // The slice is exactly as long as the expected cost. If the transfer were charged one
        // cycle too few, a no-op would fill the gap and sliceCycles would still match; only the
        // r15 check below would then fail.
        s.lineCycles = c.cycles;
        cpuRunSlices(s, 1);
        EXPECT_EQ(s.sliceCycles, c.cycles) << c.name;
        EXPECT_EQ(s.reg[15], Code + 8) << c.name;  // exactly one instruction ran
        for (int r = 0; r < 3; ++r) EXPECT_EQ(s.reg[r], c.expectReg[r]) << c.name << ": r" << r;
        // Loads have no expected window. The zeros in their rows would not match the values that
        // prepare wrote.
        if (c.opcode & (1u << 20)) continue;
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(cpuHarnessPeek32(Base - 12 + 4 * k), c.window[k]) << c.name << ": word " << k;
    }
}

TEST(CpuBlockTransfer, StoredPcIsInstructionPlusTwelve) {
    // List 0x8000 is r15 alone. The two opcodes cover both store paths: IA runs the general
    // routine and DB without the S bit the inline push.
    for (uint32_t opcode : {block(IA, false, false, false, 0, 0x8000), block(DB, false, false, false, 0, 0x8000)}) {
        prepare({"", opcode, 0, {}, {}, 0});
        s.reg[0] = Base;
        cpuHarnessStep();
        // Bit 24 is set only in the DB form, which writes its single word below the base.
        const uint32_t at = (opcode & (1u << 24)) ? Base - 4 : Base;
        EXPECT_EQ(cpuHarnessPeek32(at), Code + 12) << std::hex << opcode;
    }
}

TEST(CpuBlockTransfer, SBitInFiqModeTransfersTheUserBank) {
    testMachineStart();
    // The bank moves first, while the mode still names the one being left. From here on reg[8] to
    // reg[14] are the FIQ registers.
    cpuSwitchBank(ModeFiq);
    s.mode = ModeFiq;
    for (int i = 8; i <= 14; ++i) s.reg[i] = 0xF00 + i;  // FIQ r8 to r14
    // While FIQ mode is active, fiqBank holds the User r8 to r12. The markers are 0x500 plus the
    // register number, against 0xF00 plus the number for the FIQ set, so any mix-up shows in the
    // value.
    for (int i = 0; i < 5; ++i) s.fiqBank[i] = 0x500 + 8 + i;  // User r8 to r12
    s.r13Usr = 0x50D;
    s.r14Usr = 0x50E;
    s.reg[0] = Base;
    cpuHarnessPoke32(Code, {block(IA, true, false, false, 0, 0x7F00)});  // stmia r0, {r8-r14}^
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cpuHarnessPeek32(Base + 4 * i), 0x508u + i) << "r" << 8 + i;

    // New values, so that the load cannot pass on what the store left. r0 is still Base, as the
    // store had no write-back.
    for (int i = 0; i < 7; ++i) cpuHarnessPoke32(Base + 4 * i, {0x700u + i});
    cpuHarnessPoke32(Code, {block(IA, true, false, true, 0, 0x7F00)});  // ldmia r0, {r8-r14}^
    // The first step moved r15 past Code, so the replaced instruction needs a new start.
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.fiqBank[i], 0x700u + i);
    EXPECT_EQ(s.r13Usr, 0x705u);
    EXPECT_EQ(s.r14Usr, 0x706u);
    // These values were set before both transfers, so neither the store nor the load has touched
    // the registers in use.
    for (int i = 8; i <= 14; ++i) EXPECT_EQ(s.reg[i], 0xF00u + i) << "FIQ r" << i << " untouched";
}

TEST(CpuBlockTransfer, InlinePushInRegionZeroDoesNothing) {
    testMachineStart();
    s.reg[13] = 0x00003000;
    s.reg[0] = 0x1234;
    // The whole BIOS array is copied, because a push that wrote to a wrong offset in it would be
    // missed by looking at the two expected words alone.
    std::vector<uint8_t> before(BiosArea, BiosArea + BiosSize);
    cpuHarnessPoke32(Code, {0xE92D4001});  // stmdb sp!, {r0, lr}
    cpuHarnessStartAt(Code, false);
    // The skipped push is charged 1 cycle, not the 2 + 2 of a push of two registers, and the stack
    // pointer is not moved either.
    s.lineCycles = 1;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 1);
    EXPECT_EQ(s.reg[13], 0x3000u);
    EXPECT_EQ(std::vector<uint8_t>(BiosArea, BiosArea + BiosSize), before);
    // The same push from IWRAM: r0 at sp - 8, lr at sp - 4.
    s.reg[13] = 0x03007F00;
    s.reg[14] = 0xABCD;
    cpuHarnessStartAt(Code, false);
    cpuHarnessStep();
    EXPECT_EQ(s.reg[13], 0x03007EF8u);
    EXPECT_EQ(cpuHarnessPeek32(0x03007EF8), 0x1234u);
    EXPECT_EQ(cpuHarnessPeek32(0x03007EFC), 0xABCDu);
}

TEST(CpuBlockTransfer, ThumbStmiaIntoIoGoesThroughTheBus) {
    testMachineStart();
    s.reg[0] = 0x040000B0;  // DMA0SAD
    s.reg[1] = 0x02001234;
    s.reg[2] = 0x03004567;
    cpuHarnessPoke16(Code, {0xC006});  // stmia r0!, {r1, r2}
    cpuHarnessStartAt(Code, true);
    s.lineCycles = 2;
    cpuRunSlices(s, 1);
    EXPECT_EQ(s.sliceCycles, 2);
    // The base moves by two words even though the target is I/O. The checks below read the
    // register shadows, which shows that the stores got through to the registers.
    EXPECT_EQ(s.reg[0], 0x040000B8u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0SAD_L], 0x1234u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0SAD_H], 0x0200u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0DAD_L], 0x4567u);
    EXPECT_EQ(s.IoShadow[Shadow::DMA0DAD_H], 0x0300u);
}
