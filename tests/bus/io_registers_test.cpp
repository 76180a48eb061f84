// The I/O register table: masks, image and shadow, and each register's effect.
#include <gtest/gtest.h>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "sound/sound_output.h"
#include "support/machine.h"
#include "video/renderer.h"

namespace {

CpuStateRecord& S = CpuState;

// No shadow index is negative, so -1 marks a row whose register has no shadow word to check; the
// row's shadow column is then ignored.
constexpr int NoShadow = -1;

// One halfword write and the two places where its result is looked up. Image and shadow are
// separate columns because they can differ: DMA0CNT_L written with 0xFFFF reads back as 0 while
// its shadow word holds 0x3FFF.
struct RegisterCase {
    const char* name;
    uint32_t offset;
    uint32_t written;
    uint32_t image;  // what a read of the offset returns afterwards
    int word;        // shadow word that holds the value, or NoShadow
    uint32_t shadow;
};

// Writing 0xFFFF shows a mask directly: BG0CNT comes back as 0xDFCF, so bits 4, 5 and 13 are
// dropped. The DMA control rows write 0x7FFF and the timer control rows 0xFF7F, which leave the
// enable bit clear, so that no transfer or timer starts. The shadow of TM0CNT_L stays 0 because
// the write goes to the reload value, not to the count.
const RegisterCase RegisterCases[] = {
    {"DISPCNT drops bit 3", 0x000, 0x0008, 0x0000, Shadow::DISPCNT, 0x0000},
    {"DISPCNT", 0x000, 0xFFFF, 0xFFF7, Shadow::DISPCNT, 0xFFF7},
    {"green swap is stored", 0x002, 0x1234, 0x1234, NoShadow, 0},
    {"DISPSTAT keeps writable bits", 0x004, 0xFFFF, 0xFF38, Shadow::DISPSTAT, 0xFF38},
    {"VCOUNT ignores writes", 0x006, 0x0055, 0x0000, Shadow::VCOUNT, 0},
    {"BG0CNT", 0x008, 0xFFFF, 0xDFCF, Shadow::BG0CNT, 0xDFCF},
    {"BG1CNT", 0x00A, 0xFFFF, 0xDFCF, Shadow::BG1CNT, 0xDFCF},
    {"BG2CNT", 0x00C, 0xFFFF, 0xFFCF, Shadow::BG2CNT, 0xFFCF},
    {"BG3CNT", 0x00E, 0xFFFF, 0xFFCF, Shadow::BG3CNT, 0xFFCF},
    {"BG0HOFS", 0x010, 0xFFFF, 0x01FF, Shadow::BG0HOFS, 0x01FF},
    {"BG1VOFS", 0x016, 0xFFFF, 0x01FF, Shadow::BG1VOFS, 0x01FF},
    {"BG3VOFS", 0x01E, 0xFFFF, 0x01FF, Shadow::BG3VOFS, 0x01FF},
    {"BG2PA", 0x020, 0xFFFF, 0xFFFF, Shadow::BG2PA, 0xFFFF},
    {"BG2PD", 0x026, 0x8001, 0x8001, Shadow::BG2PD, 0x8001},
    {"BG2X_L", 0x028, 0xFFFF, 0xFFFF, Shadow::BG2X_L, 0xFFFF},
    {"BG2X_H", 0x02A, 0xFFFF, 0x0FFF, Shadow::BG2X_H, 0x0FFF},
    {"BG2Y_H", 0x02E, 0xFFFF, 0x0FFF, Shadow::BG2Y_H, 0x0FFF},
    {"BG3PC", 0x034, 0xABCD, 0xABCD, Shadow::BG3PC, 0xABCD},
    {"BG3X_H", 0x03A, 0xFFFF, 0x0FFF, Shadow::BG3X_H, 0x0FFF},
    {"BG3Y_L", 0x03C, 0xFFFF, 0xFFFF, Shadow::BG3Y_L, 0xFFFF},
    {"WIN0H", 0x040, 0xFFFF, 0xFFFF, Shadow::WIN0H, 0xFFFF},
    {"WIN1V", 0x046, 0x1234, 0x1234, Shadow::WIN1V, 0x1234},
    {"WININ", 0x048, 0xFFFF, 0x3F3F, Shadow::WININ, 0x3F3F},
    {"WINOUT", 0x04A, 0xFFFF, 0x3F3F, Shadow::WINOUT, 0x3F3F},
    {"MOSAIC", 0x04C, 0xFFFF, 0xFFFF, Shadow::MOSAIC, 0xFFFF},
    {"BLDCNT", 0x050, 0xFFFF, 0x3FFF, Shadow::BLDCNT, 0x3FFF},
    {"BLDALPHA", 0x052, 0xFFFF, 0x1F1F, Shadow::BLDALPHA, 0x1F1F},
    {"BLDY", 0x054, 0xFFFF, 0x001F, Shadow::BLDY, 0x001F},
    {"SOUND1CNT_H without output is dropped", 0x062, 0xFFFF, 0x0000, NoShadow, 0},
    {"DMA0SAD_L", 0x0B0, 0xFFFF, 0xFFFF, Shadow::DMA0SAD_L, 0xFFFF},
    {"DMA0SAD_H", 0x0B2, 0xFFFF, 0x07FF, Shadow::DMA0SAD_H, 0x07FF},
    {"DMA0DAD_H", 0x0B6, 0xFFFF, 0x07FF, Shadow::DMA0DAD_H, 0x07FF},
    {"DMA0CNT_L is write-only", 0x0B8, 0xFFFF, 0x0000, Shadow::DMA0CNT_L, 0x3FFF},
    {"DMA0CNT_H without enable", 0x0BA, 0x7FFF, 0x77E0, Shadow::DMA0CNT_H, 0x77E0},
    {"DMA1SAD_H", 0x0BE, 0xFFFF, 0x0FFF, Shadow::DMA1SAD_H, 0x0FFF},
    {"DMA1DAD_H", 0x0C2, 0xFFFF, 0x07FF, Shadow::DMA1DAD_H, 0x07FF},
    {"DMA2SAD_H", 0x0CA, 0xFFFF, 0x0FFF, Shadow::DMA2SAD_H, 0x0FFF},
    {"DMA2DAD_L", 0x0CC, 0x4321, 0x4321, Shadow::DMA2DAD_L, 0x4321},
    {"DMA2DAD_H", 0x0CE, 0xFFFF, 0x07FF, Shadow::DMA2DAD_H, 0x07FF},
    {"DMA2CNT_L", 0x0D0, 0xFFFF, 0x0000, Shadow::DMA2CNT_L, 0x3FFF},
    {"DMA3SAD_H", 0x0D6, 0xFFFF, 0x0FFF, Shadow::DMA3SAD_H, 0x0FFF},
    {"DMA3DAD_H", 0x0DA, 0xFFFF, 0x0FFF, Shadow::DMA3DAD_H, 0x0FFF},
    {"DMA3CNT_L keeps 16 bits", 0x0DC, 0xFFFF, 0x0000, Shadow::DMA3CNT_L, 0xFFFF},
    {"DMA3CNT_H without enable", 0x0DE, 0x7FFF, 0x7FE0, Shadow::DMA3CNT_H, 0x7FE0},
    {"TM0CNT_L keeps the counter", 0x100, 0x1234, 0x0000, Shadow::TM0COUNT, 0},
    {"TM0CNT_H has no count-up bit", 0x102, 0xFF7F, 0x0043, Shadow::TM0CNT_H, 0x0043},
    {"TM1CNT_H keeps the count-up bit", 0x106, 0xFF7F, 0x0047, Shadow::TM1CNT_H, 0x0047},
    {"TM2CNT_H without enable", 0x10A, 0xFF7F, 0x0047, Shadow::TM2CNT_H, 0x0047},
    {"SIOCNT start completes", 0x128, 0x4081, 0x4001, NoShadow, 0},
    {"SIOCNT external clock loses start", 0x128, 0x0080, 0x0000, NoShadow, 0},
    {"SIODATA8 is stored", 0x12A, 0x1234, 0x1234, NoShadow, 0},
    {"KEYINPUT bits stay released", 0x130, 0x0000, 0x03FF, Shadow::KEYINPUT, 0x03FF},
    {"KEYCNT", 0x132, 0xFFFF, 0xC3FF, NoShadow, 0},
    {"IE", 0x200, 0xFFFF, 0x3FFF, Shadow::IE, 0x3FFF},
    {"WAITCNT", 0x204, 0xFFFF, 0xFFFF, NoShadow, 0},
    {"0x206 is stored", 0x206, 0xBEEF, 0xBEEF, NoShadow, 0},
    {"IME", 0x208, 0xFFFF, 0x0001, Shadow::IME, 0x0001},
    {"POSTFLG/HALTCNT", 0x300, 0xFFFF, 0xFFFE, NoShadow, 0},
    {"unused offset", 0x3FE, 0xBEEF, 0xBEEF, NoShadow, 0},
};

class RegisterTable : public testing::TestWithParam<RegisterCase> {};

// The machine starts afresh for each row, so an expected value never depends on the rows before it
// and may assume reset contents, such as the released keys in KEYINPUT.
TEST_P(RegisterTable, StoresTheMaskedValue) {
    const RegisterCase& c = GetParam();
    testMachineStart();
    soundOn = 0;
    ioWrite16(c.offset, c.written);
    EXPECT_EQ(ioImageRead16(c.offset), c.image);
    if (c.word != NoShadow) {
        EXPECT_EQ(S.IoShadow[c.word], c.shadow);
    }
}

// Googletest accepts letters, digits and underscores in a parameter name and requires unique
// names, so the generator rewrites the readable ones: POSTFLG/HALTCNT becomes POSTFLG_HALTCNT. Two
// rows whose names differ in punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(IoWrite16, RegisterTable, testing::ValuesIn(RegisterCases),
                         [](const testing::TestParamInfo<RegisterCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(IoWrite16, DispstatKeepsTheStatusFlags) {
    testMachineStart();
    // Sets bits 0 and 2 in the shadow word alone, so finding them in the image after the write
    // shows that the write merges from the shadow: (0xFFFF & 0xFF38) | 0x0005 = 0xFF3D.
    S.IoShadow[Shadow::DISPSTAT] = 0x0005;
    ioWrite16(0x004, 0xFFFF);
    EXPECT_EQ(S.IoShadow[Shadow::DISPSTAT], 0xFF3Du);
    EXPECT_EQ(ioImageRead16(0x004), 0xFF3D);
    ioWrite16(0x004, 0x0000);
    EXPECT_EQ(ioImageRead16(0x004), 0x0005);
}

TEST(IoWrite16, DispcntSetsTheLayerAndWindowState) {
    testMachineStart();
    // layerEnable takes the high byte of DISPCNT: 0x1F41 gives 0x1F00, without the mode and the
    // other low bits. No window bit is set here; bit 14, in the next write, turns windows on.
    ioWrite16(0x000, 0x1F41);
    EXPECT_EQ(layerEnable, 0x1F00u);
    EXPECT_FALSE(windowsOn);
    ioWrite16(0x000, 0x4000);
    EXPECT_EQ(layerEnable, 0x4000u);
    EXPECT_TRUE(windowsOn);
    ioWrite16(0x000, 0x8000);  // the sprite window alone does not turn windows on
    EXPECT_FALSE(windowsOn);
}

TEST(IoWrite16, LeavingForcedBlankRestartsTheDrawingPeriod) {
    testMachineStart();  // DISPCNT is 0x0080 after reset: forced blank
    S.lineCycles = 100;
    S.IoShadow[Shadow::VCOUNT] = 7;
    ioImageWrite16(0x006, 7);
    ioStore(Shadow::DISPSTAT, 0x0722);  // HBlank, VCount setting 7 with its interrupt
    // Bit 7 goes from 1 to 0 here, and that edge triggers the restart. Dropping HBlank leaves
    // 0x0720, and the line match adds bit 2 for 0x0724 and requests interrupt bit 2.
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, 960);
    EXPECT_EQ(ioImageRead16(0x004), 0x0724);  // HBlank cleared, the match check ran
    EXPECT_EQ(S.regIF & 0x4u, 0x4u);
}

TEST(IoWrite16, LeavingForcedBlankInTheVerticalBlankKeepsTheTiming) {
    testMachineStart();
    S.lineCycles = 100;
    // Bit 0, the vertical blank flag, is what prevents the restart; the HBlank bit must survive as
    // well.
    ioStore(Shadow::DISPSTAT, 0x0003);
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, 100);
    EXPECT_EQ(ioImageRead16(0x004), 0x0003);
    // Clearing a bit that was already clear changes no timing either.
    ioStore(Shadow::DISPSTAT, 0x0002);
    // DISPCNT is already 0 from the write above, so there is no edge. The vertical blank flag is
    // clear this time, which leaves the missing edge as the reason that the count stays at 100.
    ioWrite16(0x000, 0x0000);
    EXPECT_EQ(S.lineCycles, 100);
}

TEST(IoWrite16, ReferencePointWritesRequestAReload) {
    testMachineStart();
    affineReloadRequest[0] = affineReloadRequest[1] = 0;
    // A word write updates both halves, and the high one is masked: 0x1234 becomes 0x0234. Index 0
    // stands for BG2 and index 1 for BG3; bit 0 requests X and bit 1 requests Y, whichever half
    // was written. Requests accumulate, so X and then Y gives 1 and then 3.
    memWrite32(0x04000028, 0x12345678);
    EXPECT_EQ(S.IoShadow[Shadow::BG2X_L], 0x5678u);
    EXPECT_EQ(S.IoShadow[Shadow::BG2X_H], 0x0234u);
    EXPECT_EQ(affineReloadRequest[0], 1u);
    EXPECT_EQ(affineReloadRequest[1], 0u);
    ioWrite16(0x02E, 1);
    EXPECT_EQ(affineReloadRequest[0], 3u);
    ioWrite16(0x03C, 1);
    EXPECT_EQ(affineReloadRequest[1], 2u);
    ioWrite16(0x03A, 1);
    EXPECT_EQ(affineReloadRequest[1], 3u);
}

TEST(IoWrite16, BldcntTurnsEffectsOn) {
    testMachineStart();
    ioWrite16(0x050, 0x0040);
    EXPECT_TRUE(effectsOn);
    ioWrite16(0x050, 0x3F3F);
    EXPECT_FALSE(effectsOn);
    ioWrite16(0x050, 0x00C0);
    EXPECT_TRUE(effectsOn);
}

TEST(IoWrite16, DmaAddressHalvesSetTheInternalAddresses) {
    testMachineStart();
    ioWrite16(0x0BC, 0x5678);
    ioWrite16(0x0BE, 0xF123);  // DMA1SAD_H keeps 12 bits
    ioWrite16(0x0C0, 0x9ABC);
    ioWrite16(0x0C2, 0xFFFF);  // DMA1DAD_H keeps 11 bits
    // 0xF123 is cut to 0x0123 and joined above 0x5678; the destination's 0xFFFF is cut to 0x07FF.
    EXPECT_EQ(dmaSource[1], 0x01235678u);
    EXPECT_EQ(dmaDest[1], 0x07FF9ABCu);
    ioWrite16(0x0BC, 0x0001);  // replaces only its half
    EXPECT_EQ(dmaSource[1], 0x01230001u);
    ioWrite16(0x0B2, 0xFFFF);
    EXPECT_EQ(dmaSource[0], 0x07FF0000u);
    ioWrite16(0x0DA, 0xFFFF);
    EXPECT_EQ(dmaDest[3], 0x0FFF0000u);
}

TEST(IoWrite16, TimerReloadChangesOnlyTheNextReload) {
    testMachineStart();
    ioWrite16(0x108, 0x1000);
    // Setting the enable bit copies the reload value into the counter. The later write to 0x108
    // then changes timerReload alone, and a read of that offset still gives the count, 0x1000.
    ioWrite16(0x10A, 0x0080);
    EXPECT_EQ(S.IoShadow[Shadow::TM2COUNT], 0x1000u);
    ioWrite16(0x108, 0x2000);
    EXPECT_EQ(timerReload[2], 0x2000u);
    EXPECT_EQ(S.IoShadow[Shadow::TM2COUNT], 0x1000u);
    EXPECT_EQ(ioImageRead16(0x108), 0x1000);
}

TEST(IoWrite16, StartingACountUpTimerFollowsThePreviousTimer) {
    testMachineStart();
    ioWrite16(0x100, 0xFF00);
    ioWrite16(0x102, 0x0080);  // timer 0: 256 cycles to overflow
    ioWrite16(0x104, 0xFFF0);
    // Enable plus count-up. Timer 1 is 16 counts from its overflow, but it advances with timer 0's
    // overflows, so its next event is due with timer 0's, 0x10000 - 0xFF00 = 256 cycles away.
    ioWrite16(0x106, 0x0084);
    EXPECT_EQ(S.IoShadow[Shadow::TM1COUNT], 0xFFF0u);
    EXPECT_EQ(ioImageRead16(0x104), 0xFFF0);
    EXPECT_EQ(S.timerCycles[1], 256);
    EXPECT_EQ(S.timerRunning[1], 1);
    EXPECT_EQ(ioImageRead16(0x106), 0x0084);
}

TEST(IoWrite16, TimerControlSetsPrescalerAndOverflowTime) {
    testMachineStart();
    ioWrite16(0x10C, 0xFFF0);
    // Low bits of 3 select a prescaler of 1024, and 0x10000 - 0xFFF0 leaves 16 counts, hence 16 *
    // 1024 cycles to the overflow.
    ioWrite16(0x10E, 0x00C3);
    EXPECT_EQ(timerPrescale[3], 1024u);
    EXPECT_EQ(S.timerCycles[3], 16 * 1024);
    // Rewriting a running timer keeps its counter; it is looked at again after one prescaler period.
    S.IoShadow[Shadow::TM3COUNT] = 0xFFF8;
    ioWrite16(0x10E, 0x0081);
    EXPECT_EQ(S.IoShadow[Shadow::TM3COUNT], 0xFFF8u);
    EXPECT_EQ(timerPrescale[3], 64u);
    EXPECT_EQ(S.timerCycles[3], 64);
    ioWrite16(0x10E, 0x0001);
    EXPECT_EQ(S.timerRunning[3], 0);
    EXPECT_EQ(S.IoShadow[Shadow::TM3COUNT], 0xFFF8u);
}

TEST(IoWrite16, SerialTransferCompletesOnlyWithInternalClockAndInterrupt) {
    testMachineStart();
    // 0x4081 is interrupt enable (bit 14), start (bit 7) and internal clock (bit 0). The transfer
    // finishes inside the write: start is cleared, the data register gets 0xFF and interrupt bit 7
    // is requested.
    ioWrite16(0x128, 0x4081);
    EXPECT_EQ(ioImageRead16(0x128), 0x4001);
    EXPECT_EQ(ioImageRead16(0x12A), 0x00FF);
    EXPECT_EQ(S.regIF, 0x80u);
    EXPECT_EQ(ioImageRead16(0x202), 0x0080);

    // Starts over to drop the request and the 0xFF from the first part. Without bit 14 the start
    // bit still clears, but no data arrives and no interrupt follows.
    testMachineStart();
    ioWrite16(0x128, 0x0081);
    EXPECT_EQ(ioImageRead16(0x128), 0x0001);
    EXPECT_EQ(ioImageRead16(0x12A), 0x0000);
    EXPECT_EQ(S.regIF, 0u);
    // Bit 15 goes with a completed transfer only.
    ioWrite16(0x128, 0xC081);
    EXPECT_EQ(ioImageRead16(0x128), 0x4001);
    ioWrite16(0x128, 0x8001);
    EXPECT_EQ(ioImageRead16(0x128), 0x8001);
}

TEST(IoWrite16, WritingIfAcknowledgesItsOneBits) {
    testMachineStart();
    ioRaiseInterrupt(0x0007);
    ioWrite16(0x202, 0x0004);
    EXPECT_EQ(S.regIF, 0x0003u);
    EXPECT_EQ(ioImageRead16(0x202), 0x0003);
    ioWrite16(0x202, 0x0000);
    EXPECT_EQ(S.regIF, 0x0003u);
}

// A byte write completes the halfword with what the program last wrote to
// it, which for these registers is not what a read returns.
TEST(IoWrite16, ByteWritesToRegistersWhoseReadsDifferFromTheirWrites) {
    testMachineStart();
    ioRaiseInterrupt(0x0301);  // VBlank, HBlank, DMA 0
    // Completing the halfword with a read would write 0x0301 and acknowledge the three requests
    // together; the other byte has to count as 0.
    memWrite8(0x04000202, 0x01);
    EXPECT_EQ(S.regIF, 0x0300u) << "acknowledging VBlank keeps the other requests";
    memWrite8(0x04000203, 0x01);
    EXPECT_EQ(S.regIF, 0x0200u);
    EXPECT_EQ(ioImageRead16(0x202), 0x0200);

    // A running timer reads its count; a byte of the reload keeps the other byte of the reload.
    ioWrite16(0x108, 0x1234);
    ioWrite16(0x10A, 0x0080);
    // Makes the count differ from the reload, so a merge with the read value would show as 0xAB56
    // instead of 0x1256.
    ioStore(Shadow::TM2COUNT, 0xABCD);
    memWrite8(0x04000108, 0x56);
    EXPECT_EQ(timerReload[2], 0x1256u);
    memWrite8(0x04000109, 0x78);
    EXPECT_EQ(timerReload[2], 0x7856u);
    EXPECT_EQ(ioImageRead16(0x108), 0xABCD);

    // The unit count reads as 0.
    ioWrite16(0x0DC, 0x1234);
    // Merged with the last written 0x1234 this gives 0x5634; merged with the read value 0 it would
    // give 0x5600.
    memWrite8(0x040000DD, 0x56);
    EXPECT_EQ(S.IoShadow[Shadow::DMA3CNT_L], 0x5634u);
    ioWrite16(0x0B8, 0x1234);
    memWrite8(0x040000B8, 0xFF);
    EXPECT_EQ(S.IoShadow[Shadow::DMA0CNT_L], 0x12FFu);
    EXPECT_EQ(ioImageRead16(0x0B8), 0);
}

TEST(IoWrite16, KeyinputWritesCanOnlyReleaseKeys) {
    testMachineStart();
    ioStore(Shadow::KEYINPUT, 0x03F6);  // A and START held
    // Keys are active low, and the written bits are ORed into the ten key bits: 0x03F6 | 0x0001 =
    // 0x03F7. Bits above bit 9, as in 0xFC00, are dropped.
    ioWrite16(0x130, 0x0001);
    EXPECT_EQ(S.IoShadow[Shadow::KEYINPUT], 0x03F7u);
    EXPECT_EQ(ioImageRead16(0x130), 0x03F7);
    ioWrite16(0x130, 0xFC00);
    EXPECT_EQ(ioImageRead16(0x130), 0x03F7);
}

// The conditions of an interrupt: the enable mask, the pending requests, the master enable and the
// CPU's own enable flag. accepted is true when both enables are on and ie and iflag share a bit.
struct RequestCase {
    uint32_t ie, iflag, ime;
    uint8_t irqEnabled;
    bool accepted;
};

TEST(IoWrite16, InterruptRequestCheckAfterIeAndImeWrites) {
    const RequestCase cases[] = {
        {0x0001, 0x0001, 1, 1, true},  {0x0002, 0x0001, 1, 1, false}, {0x0001, 0x0001, 0, 1, false},
        {0x0001, 0x0001, 1, 0, false}, {0x3FFF, 0x2000, 1, 1, true},
    };
    for (const RequestCase& c : cases) {
        // Both orders are tried because either write may be the one that completes the conditions
        // and has to notice it.
        for (int imeLast = 0; imeLast < 2; ++imeLast) {
            testMachineStart();
            S.irqEnabled = c.irqEnabled;
            ioRaiseInterrupt(c.iflag);
            // Cleared here and again between the two writes, so that the value checked comes from
            // the last write alone.
            S.sliceBreak = 0;
            if (imeLast) {
                ioWrite16(0x200, c.ie);
                S.sliceBreak = 0;
                ioWrite16(0x208, c.ime);
            } else {
                ioWrite16(0x208, c.ime);
                S.sliceBreak = 0;
                ioWrite16(0x200, c.ie);
            }
            EXPECT_EQ(S.sliceBreak, c.accepted ? 2u : 0u)
                << "IE " << c.ie << " IF " << c.iflag << " IME " << c.ime << " written last " << (imeLast ? "IME" : "IE");
        }
    }
}

TEST(IoWrite16, WritingIfNeverRequestsAnInterrupt) {
    testMachineStart();
    ioWrite16(0x200, 1);
    ioWrite16(0x208, 1);
    ioRaiseInterrupt(1);
    S.sliceBreak = 0;
    // Bit 1 was not pending, so request 0 stays pending and enabled. The write must still leave
    // sliceBreak at 0, since the check belongs to writes of IE and IME.
    ioWrite16(0x202, 0x0002);
    EXPECT_EQ(S.sliceBreak, 0u);
}

TEST(LineMatchCheck, SetsTheFlagAndRaisesTheVCountInterrupt) {
    testMachineStart();
    ioStore(Shadow::VCOUNT, 100);
    // The high byte holds the line to match, here 100, and 0x20 enables the interrupt: 0x6420
    // becomes 0x6424 on the match.
    ioStore(Shadow::DISPSTAT, (100 << 8) | 0x20);
    lineMatchCheck();
    EXPECT_EQ(ioImageRead16(0x004), (100 << 8) | 0x24);
    EXPECT_EQ(S.regIF, 0x4u);
    EXPECT_EQ(ioImageRead16(0x202), 0x0004);

    ioStore(Shadow::VCOUNT, 101);
    lineMatchCheck();
    EXPECT_EQ(ioImageRead16(0x004), (100 << 8) | 0x20);

    // A match without the enable bit sets only the flag.
    testMachineStart();
    ioStore(Shadow::VCOUNT, 3);
    ioStore(Shadow::DISPSTAT, 3 << 8);
    lineMatchCheck();
    EXPECT_EQ(S.IoShadow[Shadow::DISPSTAT], (3u << 8) | 4u);
    EXPECT_EQ(S.regIF, 0u);
}

}  // namespace
