// The function-number rule, the services that enter the BIOS, the numbers
// that do nothing, and the system functions SoftReset, RegisterRamReset,
// Halt and Stop.
#include <cstring>
#include <vector>

#include "bios/builtin_bios.h"
#include "bus/io.h"
#include "bios/bios_fixture.h"

namespace {

// One call form: `comment` goes to swiDispatch as it stands, and `arm` picks the CPU state and
// with it the program counter the test sets up.
struct DispatchCase {
    const char* what;
    bool arm;
    uint32_t comment;
};

// Each reaches Div (number 6), which enters the BIOS at its SWI vector.
const DispatchCase DivCalls[] = {
    {"ARM SWI, number in bits 23..16", true, 0x060000},
    {"ARM SWI, number in bits 23..16 with low bits", true, 0x06ABCD},
    {"ARM SWI with a small comment", true, 0x000006},
    {"THUMB SWI", false, 0x06},
};

}  // namespace

using SwiDispatch = BiosTest;

TEST_F(SwiDispatch, DivEntersTheSoftwareInterruptException) {
    for (const DispatchCase& c : DivCalls) {
        SCOPED_TRACE(c.what);
        // The previous pass leaves the CPU in Supervisor mode with interrupts off, so each case
        // needs a fresh machine for its checks to mean anything.
        testMachineStart();
        CpuStateRecord& s = CpuState;
        s.armState = c.arm ? 1 : 0;
        // reg[15] runs two instructions ahead of the SWI: 0x08000100 + 8 in ARM state, + 4 in
        // THUMB state.
        s.reg[15] = c.arm ? 0x08000108 : 0x08000104;  // SWI at 0x08000100
        s.flags = 0x60000000;                          // Z and C
        s.reg[0] = 100;
        s.reg[1] = 7;
        swiDispatch(c.comment);
        EXPECT_EQ(s.mode, ModeSupervisor);
        EXPECT_EQ(s.armState, 1);
        EXPECT_EQ(s.irqEnabled, 0);
        EXPECT_EQ(s.reg[15], 12u);  // the refetch starts at the vector 0x0008
        // The return address is the instruction after the SWI: 0x08000100 + 4 in ARM state, + 2 in
        // THUMB state.
        EXPECT_EQ(s.reg[14], c.arm ? 0x08000104u : 0x08000102u);
        EXPECT_EQ(s.reg[13], 0x03007FE0u);
        // The saved status is the caller's: Z and C (0x60000000), System mode 0x1F, FIQ masked
        // (0x40) and IRQ enabled (bit 7 clear). A THUMB caller adds the T bit 0x20, which the
        // return needs to resume in the right state.
        EXPECT_EQ(s.spsr, 0x6000005Fu | (c.arm ? 0u : 0x20u));
        EXPECT_EQ(s.reg[0], 100u);  // the work is left to the BIOS code
        EXPECT_EQ(s.reg[1], 7u);
    }
}

TEST_F(SwiDispatch, WaitsDivisionsAndArcTanAllRunAsBiosCode) {
    for (uint32_t number : {4u, 5u, 6u, 7u, 9u}) {
        SCOPED_TRACE(number);
        testMachineStart();
        CpuState.reg[15] = 0x08000108;
        // The number shifted to bits 23..16 is the ARM form, so the link register holds 0x08000108
        // less one ARM instruction.
        swiDispatch(number << 16);
        EXPECT_EQ(CpuState.mode, ModeSupervisor);
        EXPECT_EQ(CpuState.reg[15], 12u);
        EXPECT_EQ(CpuState.reg[14], 0x08000104u);
    }
}

TEST_F(SwiDispatch, NumberRuleChoosesBetweenCommentAndBits23To16) {
    // Sqrt (8) of 0x10000 through the three forms; a comment above 0xFFFF
    // whose bits 23..16 are 0x01 is RegisterRamReset instead.
    for (uint32_t comment : {0x08u, 0x080000u, 0x08FFFFu}) {
        SCOPED_TRACE(comment);
        // 0x08 is at most 0xFFFF and is the number itself. 0x080000 and 0x08FFFF are above that,
        // so bits 23..16 give 8 and the low half is ignored. The root of 0x10000 is 0x100.
        call(comment, 0x10000);
        EXPECT_EQ(CpuState.reg[0], 0x100u);
    }
    // Cut to its low byte, 0x108 would run Sqrt and leave 0x100 in r0; the unchanged argument
    // shows that values up to 0xFFFF are compared whole.
    call(0x0108, 0x10000);  // number 0x108: nothing
    EXPECT_EQ(CpuState.reg[0], 0x10000u);
    memWrite8(0x02000000, 0x77);
    // The low half here is 8, but Sqrt of 1 would leave EWRAM alone, so the cleared byte proves
    // that bits 23..16 were used.
    call(0x010008, 0x01);  // number 1 with r0 = 1: clears EWRAM
    EXPECT_EQ(memRead8(0x02000000), 0u);
}

TEST_F(SwiDispatch, NumbersWithoutAFunctionChangeNothing) {
    // Both forms are listed. Up to 0xFFFF the value is the number, so 0x100 is not 0; above it
    // 0x190000 stands for 0x19 and 0x1E1234 for 0x1E.
    const uint32_t numbers[] = {0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x20, 0x21, 0x3F, 0xFF,
                                0x100, 0xFFFF, 0x190000, 0x1E1234, 0x200000, 0xFF0000, 0xFFFFFF};
    for (uint32_t number : numbers) {
        SCOPED_TRACE(number);
        // Registers r0 to r14 get different values, from 0x11111111 up to 0xFFFFFFFF for r14, so
        // that a write to one or a swap of two shows in the comparison.
        for (int i = 0; i < 15; ++i) CpuState.reg[i] = 0x11111111u * (i + 1);
        CpuState.flags = 0xA0000000;
        memWrite16(0x04000088, 0x0321);  // SOUNDBIAS stays as it is
        poke(0x02000000, {1, 2, 3, 4});
        // The snapshots must follow all the setup above and come right before the call. They take
        // the whole CPU record, so mode, program counter and banked registers are compared too.
        std::vector<uint8_t> before(sizeof CpuState);
        std::memcpy(before.data(), &CpuState, sizeof CpuState);
        const std::vector<uint8_t> ewram(Ewram, Ewram + EwramSize), iwram(Iwram, Iwram + IwramSize);
        const std::vector<uint8_t> io(IoRegisters, IoRegisters + IoSize);
        swiDispatch(number);
        EXPECT_EQ(std::memcmp(before.data(), &CpuState, sizeof CpuState), 0);
        EXPECT_TRUE(std::equal(ewram.begin(), ewram.end(), Ewram));
        EXPECT_TRUE(std::equal(iwram.begin(), iwram.end(), Iwram));
        EXPECT_TRUE(std::equal(io.begin(), io.end(), IoRegisters));
    }
}

TEST_F(SwiDispatch, GetBiosChecksumSetsOnlyR0) {
    for (uint32_t comment : {0x0Du, 0x0D0000u}) {
        SCOPED_TRACE(comment);
        for (int i = 0; i < 15; ++i) CpuState.reg[i] = 0x11111111u * (i + 1);
        std::vector<uint8_t> before(sizeof CpuState);
        std::memcpy(before.data(), &CpuState, sizeof CpuState);
        swiDispatch(comment);
        EXPECT_EQ(CpuState.reg[0], 0xBAAE187Fu);
        // r0 has been checked, so it gets its preset value back; any difference left in the record
        // is then a register the call should have kept.
        CpuState.reg[0] = 0x11111111u;
        EXPECT_EQ(std::memcmp(before.data(), &CpuState, sizeof CpuState), 0);
    }
}

using SwiSystem = BiosTest;

TEST_F(SwiSystem, SoftResetRestartsTheCartridgeInSystemMode) {
    CpuStateRecord& s = CpuState;
    // The start state is the opposite of the expected one: IRQ mode, THUMB, interrupts on and all
    // four flags set. A step that SoftReset skips therefore fails a check.
    cpuSwitchMode(ModeIrq, 1, 0);
    s.armState = 0;
    s.irqEnabled = 1;
    s.flags = 0xF0000000;
    // r0 to r12 are tagged 0x100 to 0x10C because SoftReset must leave them as they are.
    for (int i = 0; i < 13; ++i) s.reg[i] = 0x100 + i;
    s.reg[13] = 0x1234;
    s.reg[14] = 0x5678;
    s.r13Abt = 0xABCD;
    s.spsrIrq = 0x1F;
    // The banks that SoftReset sets hold other values first.
    s.r13Irq = 0x03001000;
    s.r14Irq = 0x08001000;
    s.r13Svc = 0x03002000;
    s.r14Svc = 0x08002000;
    s.spsrSvc = 0x1F;
    // This is the last byte below the cleared range 0x03007E00 to 0x03007FFF and must survive; the
    // two writes below mark the range's first and last words.
    memWrite8(0x03007DFF, 0x5A);
    memWrite32(0x03007E00, 0xFFFFFFFF);
    memWrite32(0x03007FFC, 0x03001234);
    swiDispatch(0x00);
    // The cartridge entry 0x08000000 plus one ARM instruction, as reg[15] stands after a refetch.
    EXPECT_EQ(s.reg[15], 0x08000004u);
    EXPECT_EQ(s.mode, ModeSystem);
    EXPECT_EQ(s.armState, 1);
    EXPECT_EQ(s.irqEnabled, 0);
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.cpsrImage, 0u);
    EXPECT_EQ(s.reg[13], 0x03007F00u);
    EXPECT_EQ(s.reg[14], 0u);
    EXPECT_EQ(s.r13Irq, 0x03007FA0u);
    EXPECT_EQ(s.r14Irq, 0u);
    EXPECT_EQ(s.spsrIrq, 0u);
    EXPECT_EQ(s.r13Svc, 0x03007FE0u);
    EXPECT_EQ(s.r14Svc, 0u);
    EXPECT_EQ(s.spsrSvc, 0u);
    // Abort mode's stack pointer is not among the banks SoftReset sets, so the value planted above
    // stays.
    EXPECT_EQ(s.r13Abt, 0xABCDu);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(s.reg[i], 0x100u + i);
    EXPECT_EQ(memRead8(0x03007DFF), 0x5Au);
    for (uint32_t a = 0x03007E00; a < 0x03008000; a += 4) ASSERT_EQ(memRead32(a), 0u) << std::hex << a;
}

TEST_F(SwiSystem, SoftResetWithTheFlagByteContinuesInEwram) {
    memWrite8(0x03007FFA, 0x01);
    // The flag byte lies inside the memory that SoftReset clears, so it has to be read before the
    // clearing; otherwise the restart would go to 0x08000000.
    swiDispatch(0x00);
    EXPECT_EQ(CpuState.reg[15], 0x02000004u);
    EXPECT_EQ(memRead8(0x03007FFA), 0u);  // the flag byte is cleared with the rest
}

TEST_F(SwiSystem, HaltAndStop) {
    call(0x02, 0);
    EXPECT_EQ(CpuState.halted, 1);
    EXPECT_EQ(CpuState.stopped, 0);
    // Without a new start, the halted flag left by Halt would satisfy the check for Stop.
    testMachineStart();
    call(0x03, 0);
    EXPECT_EQ(CpuState.halted, 1);
    EXPECT_EQ(CpuState.stopped, 1);
}

namespace {

// `flag` is the bit of r0 that selects the area, and both end addresses are exclusive.
struct MemoryArea {
    uint32_t flag;
    const char* name;
    uint32_t first, clearedEnd, bufferEnd;  // addresses; [clearedEnd, bufferEnd) is kept
};

// Only IWRAM has a kept tail, the 0x200 bytes from 0x03007E00 that SoftReset clears. For the other
// areas the two ends are equal and the loop over the tail does not run.
const MemoryArea ClearedAreas[] = {
    {0x01, "EWRAM", 0x02000000, 0x02040000, 0x02040000},
    {0x02, "IWRAM", 0x03000000, 0x03007E00, 0x03008000},
    {0x04, "palette", 0x05000000, 0x05000400, 0x05000400},
    {0x08, "VRAM", 0x06000000, 0x06018000, 0x06018000},
    {0x10, "OAM", 0x07000000, 0x07000400, 0x07000400},
};

// The fill goes by words. On the GBA a byte store to OAM is ignored and one to palette memory is
// doubled to a halfword, so a fill by bytes would not give the same pattern everywhere.
void fillAreas() {
    for (const MemoryArea& a : ClearedAreas)
        for (uint32_t p = a.first; p < a.bufferEnd; p += 4) memWrite32(p, 0xA5A5A5A5);
}

}  // namespace

TEST_F(SwiSystem, RegisterRamResetClearsOnlyTheFlaggedMemories) {
    for (const MemoryArea& area : ClearedAreas) {
        SCOPED_TRACE(area.name);
        // The pass before has cleared one area, so all five are filled again.
        fillAreas();
        call(0x01, area.flag);
        for (const MemoryArea& other : ClearedAreas) {
            // Both loops bind references into the same array, so equal addresses mean the same
            // area; a copied element would never match.
            const bool cleared = &other == &area;
            for (uint32_t p = other.first; p < other.clearedEnd; p += 4)
                ASSERT_EQ(memRead32(p), cleared ? 0u : 0xA5A5A5A5u) << other.name << std::hex << " " << p;
            // The tail is checked in the pass that clears its own area as well.
            for (uint32_t p = other.clearedEnd; p < other.bufferEnd; p += 4)
                ASSERT_EQ(memRead32(p), 0xA5A5A5A5u) << other.name << std::hex << " " << p;
        }
    }
    fillAreas();
    call(0x01, 0);  // no flag: nothing
    EXPECT_EQ(memRead32(0x02000000), 0xA5A5A5A5u);
    EXPECT_EQ(memRead32(0x03000000), 0xA5A5A5A5u);
}

TEST_F(SwiSystem, RegisterRamResetOfTheRegisters) {
    struct Register {
        uint32_t offset, value;
        const char* name;
    };
    // Values that each register keeps when written, so that a missed clear shows.
    const Register cleared[] = {
        {0x008, 0x0003, "BG0CNT"},    {0x00E, 0x0003, "BG3CNT"},    {0x010, 0x0123, "BG0HOFS"},
        {0x028, 0x0123, "BG2X_L"},    {0x03C, 0x0123, "BG3Y_L"},    {0x0B0, 0x0123, "DMA0SAD_L"},
        {0x0BA, 0x0060, "DMA0CNT_H"}, {0x0D6, 0x0123, "DMA3DAD_H"}, {0x0DE, 0x0060, "DMA3CNT_H"},
        {0x200, 0x0003, "IE"},        {0x208, 0x0001, "IME"},
    };
    const uint32_t dispcnt = 0x1403;
    ioWrite16(0x000, dispcnt);
    for (const Register& r : cleared) {
        // The DMA control value 0x0060 leaves the enable bit 15 clear, so these writes start no
        // transfer. The read-back catches a register that drops the bits, for which a later zero
        // would prove nothing.
        ioWrite16(r.offset, r.value);
        ASSERT_EQ(ioImageRead16(r.offset), r.value) << r.name;
    }
    // The serial registers are set before the call with flag 0x80, which must leave them alone;
    // flag 0x20 resets them further down.
    for (uint32_t o : {0x11Cu, 0x128u, 0x134u, 0x140u}) ioWrite16(o, 0x0003);
    ASSERT_EQ(ioImageRead16(0x134), 0x0003u);
    ioWrite16(0x004, 0x6438);  // DISPSTAT: line match 100, all three interrupts
    ioRaiseInterrupt(0x2005);  // pending requests
    call(0x01, 0x80);
    for (const Register& r : cleared) EXPECT_EQ(ioImageRead16(r.offset), 0u) << r.name;
    // A request bit in IF is cleared by writing 1 to it, so writing zero would leave 0x2005
    // pending.
    EXPECT_EQ(CpuState.regIF, 0u);  // every request acknowledged
    EXPECT_EQ(ioImageRead16(0x202), 0u);
    // The mask covers the line match and the three interrupt enables, the bits set by 0x6438. Bits
    // 0 to 2 are status bits that follow the display.
    EXPECT_EQ(ioImageRead16(0x004) & 0xFF38, 0u);  // DISPSTAT
    EXPECT_EQ(ioImageRead16(0x000), dispcnt);      // DISPCNT is not written
    // 0x0100 is 1.0 in 8.8 fixed point, so both affine backgrounds end with unit scale rather than
    // with zeros.
    EXPECT_EQ(ioImageRead16(0x020), 0x0100u);      // BG2PA
    EXPECT_EQ(ioImageRead16(0x026), 0x0100u);      // BG2PD
    EXPECT_EQ(ioImageRead16(0x030), 0x0100u);      // BG3PA
    EXPECT_EQ(ioImageRead16(0x036), 0x0100u);      // BG3PD
    for (uint32_t o : {0x11Cu, 0x128u, 0x140u}) EXPECT_EQ(ioImageRead16(o), 0x0003u);  // serial: flag 0x20
    call(0x01, 0x20);
    EXPECT_EQ(ioImageRead16(0x11C), 0u);
    EXPECT_EQ(ioImageRead16(0x128), 0x0003u);  // SIOCNT is not among them
    EXPECT_EQ(ioImageRead16(0x134), 0x8000u);  // RCNT
    EXPECT_EQ(ioImageRead16(0x140), 0u);       // JOYCNT
}

