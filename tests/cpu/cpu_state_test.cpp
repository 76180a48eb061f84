// The split status register, the condition table, the banks and the mode changes.
#include <gtest/gtest.h>

#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "support/machine.h"

namespace {

// cpuAssembleCpsr leaves its result in cpsrImage and works from the old image too, so a test has
// to set that field before calling this.
uint32_t assembled() {
    cpuAssembleCpsr();
    return CpuState.cpsrImage;
}

}  // namespace

TEST(StatusRegister, AssembleIgnoresTheLowFlagBits) {
    testMachineStart();
    CpuState.armState = 0;
    CpuState.irqEnabled = 0;
    CpuState.flags = 0x60000000u | 0x0ABCDEF1u;  // Z and C, plus garbage
    CpuState.cpsrImage = 0;                      // F clear
    CpuState.mode = 0x12;
    // 0x60000000 for Z and C, 0x80 because interrupts are disabled, 0x20 because armState 0 means
    // THUMB, and mode 0x12. The garbage below the top four flag bits must not appear.
    EXPECT_EQ(assembled(), 0x600000B2u);
}

TEST(StatusRegister, SpreadTakesTheWordApart) {
    testMachineStart();
    CpuState.cpsrImage = 0x90000020u | 0x80u | 0x1F;
    // The argument 0 leaves out the interrupt check, which the next test turns on with 1.
    cpuSpreadCpsr(0);
    EXPECT_EQ(CpuState.flags, 0x90000000u);
    EXPECT_EQ(CpuState.armState, 0);
    EXPECT_EQ(CpuState.irqEnabled, 0);
    EXPECT_EQ(CpuState.sliceBreak, 0u);
}

TEST(StatusRegister, SpreadWithCheckRequestsAnAcceptableInterrupt) {
    struct Row {
        uint32_t ie, iflag, ime, cpsr;
        // 2 is the request to take an interrupt and 0 means no request. Only the row in which all
        // four conditions hold expects 2.
        uint32_t sliceBreak;
    };
    const Row rows[] = {
        {1, 1, 1, 0x1F, 2},  // enabled, pending, master on
        {1, 1, 0, 0x1F, 0},  // master off
        {1, 2, 1, 0x1F, 0},  // pending but not enabled in IE
        {1, 1, 1, 0x9F, 0},  // CPSR I set
    };
    for (const Row& r : rows) {
        testMachineStart();
        CpuState.regIE = r.ie;
        CpuState.regIF = r.iflag;
        CpuState.regIME = r.ime;
        CpuState.cpsrImage = r.cpsr;
        cpuSpreadCpsr(1);
        EXPECT_EQ(CpuState.sliceBreak, r.sliceBreak) << r.ie << r.iflag << r.ime << std::hex << r.cpsr;
    }
}

TEST(ConditionTable, FollowsTheArmRules) {
    testMachineStart();
    // Index: condition * 16 + NZCV with N in bit 3.
    auto holds = [](int cond, int nzcv) { return CpuState.condTable[cond * 16 + nzcv] != 0; };
    // These are the bits of the low index half. C and Z together are 6, so holds(0x8, C | Z) reads
    // entry 8 * 16 + 6 = 134.
    const int N = 8, Z = 4, C = 2, V = 1;
    EXPECT_TRUE(holds(0x0, Z));
    EXPECT_FALSE(holds(0x0, 0));
    EXPECT_TRUE(holds(0x1, N | C | V));
    EXPECT_TRUE(holds(0x2, C));
    EXPECT_TRUE(holds(0x3, Z));
    EXPECT_TRUE(holds(0x4, N));
    EXPECT_TRUE(holds(0x5, Z));
    EXPECT_TRUE(holds(0x6, V));
    EXPECT_TRUE(holds(0x7, N));
    EXPECT_TRUE(holds(0x8, C));
    EXPECT_FALSE(holds(0x8, C | Z));
    EXPECT_TRUE(holds(0x9, Z | C));
    EXPECT_TRUE(holds(0x9, 0));
    EXPECT_TRUE(holds(0xA, N | V));
    EXPECT_FALSE(holds(0xA, N));
    EXPECT_TRUE(holds(0xB, V));
    EXPECT_TRUE(holds(0xC, 0));
    EXPECT_FALSE(holds(0xC, Z));
    EXPECT_FALSE(holds(0xC, N));
    EXPECT_TRUE(holds(0xD, Z | N | V));
    EXPECT_TRUE(holds(0xD, N));
    for (int f = 0; f < 16; ++f) {
        EXPECT_TRUE(holds(0xE, f));
        // Condition 0xF never passes, whatever the flags, so it has no place in the pairs compared
        // below, and neither has 0xE.
        EXPECT_FALSE(holds(0xF, f));
        // Each condition pair is complementary.
        for (int c = 0; c < 14; c += 2) EXPECT_NE(holds(c, f), holds(c + 1, f)) << c << " " << f;
    }
}

TEST(ModeSwitch, BanksLoadTheirStackPointers) {
    testMachineStart();
    CpuState.reg[13] = 0x03007F00;
    cpuSwitchMode(ModeIrq, 1, 0);
    EXPECT_EQ(CpuState.reg[13], 0x03007FA0u);
    EXPECT_EQ(CpuState.mode, 0x12u);
    cpuSwitchMode(ModeSupervisor, 1, 0);
    EXPECT_EQ(CpuState.reg[13], 0x03007FE0u);
    // Going directly from IRQ to Supervisor also saves the bank being left, not only the System
    // one.
    EXPECT_EQ(CpuState.r13Irq, 0x03007FA0u);
}

TEST(ModeSwitch, FiqBankRestoresTheUserRegistersExactly) {
    testMachineStart();
    for (int i = 8; i <= 14; ++i) CpuState.reg[i] = 0x100u + i;
    // System and User share one bank. The registers are therefore saved here as System and must
    // come back below under ModeUser.
    CpuState.mode = ModeSystem;
    cpuSwitchBank(ModeFiq);
    CpuState.mode = ModeFiq;
    for (int i = 8; i <= 14; ++i) {
        // A new machine has zeros in the FIQ bank, so a value of 0x100 plus the number here would
        // mean that the User registers had not been moved out.
        EXPECT_EQ(CpuState.reg[i], 0u) << i;
        CpuState.reg[i] = 0xF00u + i;
    }
    cpuSwitchBank(ModeUser);
    CpuState.mode = ModeUser;
    for (int i = 8; i <= 14; ++i) EXPECT_EQ(CpuState.reg[i], 0x100u + i) << i;
    cpuSwitchBank(ModeFiq);
    CpuState.mode = ModeFiq;
    for (int i = 8; i <= 14; ++i) EXPECT_EQ(CpuState.reg[i], 0xF00u + i) << i;
}

TEST(ModeSwitch, ReturnIntoFiqTakesTheStatusFromTheSpsr) {
    testMachineStart();
    cpuSwitchBank(ModeFiq);
    CpuState.mode = ModeFiq;
    CpuState.reg[8] = 0xF8;
    cpuSwitchMode(ModeIrq, 1, 0);
    EXPECT_EQ(CpuState.reg[8], 0u);  // the User r8 is back
    CpuState.spsr = 0x80000011u | 0x40;
    cpuRestoreCpsr();
    EXPECT_EQ(CpuState.mode, 0x11u);
    EXPECT_EQ(CpuState.reg[8], 0xF8u);
    EXPECT_EQ(CpuState.flags & 0xF0000000u, 0x80000000u);
    EXPECT_EQ(CpuState.cpsrImage, 0x80000051u);
}

TEST(ModeSwitch, ExceptionReturnToThumbSystemModeRequestsPendingInterrupt) {
    testMachineStart();
    cpuSwitchMode(ModeIrq, 1, 0);
    // Written after the switch, which has just saved the System r13 and r14 in these fields. The
    // return must load them from here.
    CpuState.r13Usr = 0x03001234;
    CpuState.r14Usr = 0x08005678;
    CpuState.spsr = 0x3F;  // System, THUMB, interrupts enabled
    CpuState.regIE = 1;
    CpuState.regIF = 1;
    CpuState.regIME = 1;
    // Cleared so that the 2 found at the end can only come from the return itself.
    CpuState.sliceBreak = 0;
    cpuRestoreCpsr();
    EXPECT_EQ(CpuState.mode, 0x1Fu);
    EXPECT_EQ(CpuState.armState, 0);
    EXPECT_EQ(CpuState.reg[13], 0x03001234u);
    EXPECT_EQ(CpuState.reg[14], 0x08005678u);
    EXPECT_EQ(CpuState.sliceBreak, 2u);
}

TEST(ModeSwitch, InvalidModeMovesNoBank) {
    testMachineStart();
    CpuState.reg[13] = 0x1111;
    CpuState.spsr = 0x2222;
    // Leaving System mode still saves its r13 as the User one. No bank belongs to 0x05, so the
    // register keeps 0x1111.
    cpuSwitchBank(0x05);
    EXPECT_EQ(CpuState.reg[13], 0x1111u);
    CpuState.mode = 0x05;
    // A value that should be lost: with no bank for the mode being left, it may appear neither in
    // r13Usr nor in r13Svc.
    CpuState.reg[13] = 0x3333;
    cpuSwitchBank(ModeSupervisor);  // leaving the invalid mode saves nothing
    EXPECT_EQ(CpuState.reg[13], 0x03007FE0u);
    EXPECT_EQ(CpuState.r13Usr, 0x1111u);  // saved when System mode was left
    EXPECT_EQ(CpuState.r13Svc, 0x03007FE0u);
}

TEST(Exceptions, InterruptFromThumbReturnsToTheNextInstruction) {
    testMachineStart();
    CpuState.armState = 0;
    CpuState.reg[15] = 0x08000102;  // next instruction at 0x08000100
    CpuState.halted = 1;
    cpuEnterIrq();
    // Next instruction plus 4 in THUMB as in ARM, so the same SUBS pc, lr, #4 returns to
    // 0x08000100. In THUMB that is r15 + 2, in ARM r15 unchanged.
    EXPECT_EQ(CpuState.reg[14], 0x08000104u);
    EXPECT_EQ(CpuState.spsr & 0x20u, 0x20u);
    EXPECT_EQ(CpuState.armState, 1);
    EXPECT_EQ(CpuState.irqEnabled, 0);
    EXPECT_EQ(CpuState.reg[15], 0x1Cu);
    EXPECT_EQ(CpuState.halted, 0);
    EXPECT_EQ(CpuState.mode, 0x12u);
}

TEST(Exceptions, InterruptFromArmKeepsTheFlags) {
    testMachineStart();
    cpuSwitchMode(ModeSupervisor, 1, 0);
    CpuState.flags = 0x40000000u;
    CpuState.reg[15] = 0x08000204;  // next instruction at 0x08000200
    cpuEnterIrq();
    EXPECT_EQ(CpuState.reg[14], 0x08000204u);
    EXPECT_EQ(CpuState.flags & 0x40000000u, 0x40000000u);
    EXPECT_EQ(CpuState.spsr, 0x40000053u | 0x40u);
    cpuAssembleCpsr();
    EXPECT_EQ(CpuState.cpsrImage, 0x400000D2u);
}

TEST(Exceptions, SwiEntersSupervisorModeAtTheVector) {
    struct Row {
        uint8_t arm;
        uint32_t pc, lr;
    };
    // r15 in its executing-instruction form: ARM SWI at A has A + 8, THUMB A + 4.
    const Row rows[] = {{1, 0x08000108, 0x08000104}, {0, 0x08000104, 0x08000102}};
    for (const Row& r : rows) {
        testMachineStart();
        CpuState.armState = r.arm;
        CpuState.reg[15] = r.pc;
        cpuEnterSwiException();
        EXPECT_EQ(CpuState.mode, 0x13u);
        EXPECT_EQ(CpuState.reg[14], r.lr);
        EXPECT_EQ(CpuState.reg[13], 0x03007FE0u);
        // The SWI vector 0x08 plus 4, so the instruction at the vector is the next to run.
        EXPECT_EQ(CpuState.reg[15], 12u);
        EXPECT_EQ(CpuState.armState, 1);
        EXPECT_EQ(CpuState.irqEnabled, 0);
        // The low six bits are the mode and T: System mode in both rows, with T set for the THUMB
        // one.
        EXPECT_EQ(CpuState.spsr & 0x3Fu, r.arm ? 0x1Fu : 0x3Fu);
    }
}

TEST(BuiltinBios, RoutinesSitAtTheirAddresses) {
    testMachineStart();
    CpuState.reg[15] = 0x100;  // read as BIOS code does
    // The ten words fill 0x74 to 0x9B. The first four point to 0x9C, the bx lr checked below, and
    // so return at once.
    const uint32_t table[10] = {0x9C, 0x9C, 0x9C, 0x9C, 0x1F8, 0x1F0, 0xAC, 0xA0, 0xFC, 0x168};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(memRead32(0x74 + 4 * i), table[i]) << i;
    EXPECT_EQ(memRead32(0x0000), 0xEA000006u);  // b 0x20
    EXPECT_EQ(memRead32(0x0008), 0xEA000006u);  // b 0x28
    // The offset counts words from the branch address plus 8: 0x18 + 8 + 0x88 * 4 = 0x240.
    EXPECT_EQ(memRead32(0x0018), 0xEA000088u);  // b 0x240
    EXPECT_EQ(memRead32(0x009C), 0xE12FFF1Eu);  // bx lr
    EXPECT_EQ(memRead32(0x0254), 0xE25EF004u);  // subs pc, lr, #4
    EXPECT_EQ(memRead32(0x0258), 0u);           // nothing after the 600 bytes
}
