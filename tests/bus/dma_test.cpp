// DMA: unit counts, address steps, write-back and reload, start timings,
// the special sound timing, interrupts and the BIOS read rule.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "bus/backup.h"
#include "bus/dma.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_idle.h"
#include "support/machine.h"

namespace {

CpuStateRecord& S = CpuState;

uint32_t channelBase(int n) { return 0x040000B0 + 12 * n; }

// Programs SAD, DAD and CNT_L; then the control write, which may start it.
void setChannel(int n, uint32_t source, uint32_t dest, uint32_t count, uint32_t control) {
    memWrite32(channelBase(n), source);
    memWrite32(channelBase(n) + 4, dest);
    memWrite16(channelBase(n) + 8, count);
    memWrite16(channelBase(n) + 10, control);
}

uint32_t visibleSource(int n) {
    return S.IoShadow[Shadow::DMA0SAD_L + 6 * n] | (S.IoShadow[Shadow::DMA0SAD_H + 6 * n] << 16);
}
uint32_t visibleDest(int n) {
    return S.IoShadow[Shadow::DMA0DAD_L + 6 * n] | (S.IoShadow[Shadow::DMA0DAD_H + 6 * n] << 16);
}
uint32_t imageWord(uint32_t offset) { return ioImageRead16(offset) | (ioImageRead16(offset + 2) << 16); }

TEST(Dma, ZeroCountMeansTheChannelsFullLength) {
    struct FullLengthCase {
        int channel;
        uint32_t control;
        uint32_t source;
        uint32_t bytes;  // 0x4000 units on channels 0 to 2, 0x10000 on channel 3
    };
    const FullLengthCase cases[] = {
        {3, 0x8400, 0x08000000, 0x40000},  // words: all of EWRAM exactly
        {3, 0x8000, 0x08000000, 0x20000},
        {0, 0x8400, 0x06000000, 0x10000},  // channel 0 cannot reach the cartridge
        {1, 0x8000, 0x08000000, 0x8000},   // DMA1CNT_H = 0x8000 with DMA1CNT_L = 0
        {2, 0x8400, 0x08000000, 0x10000},
    };
    std::vector<uint8_t> image(0x40010);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251 + 1);
    for (const FullLengthCase& c : cases) {
        testLoadImage(image);
        std::memcpy(Vram, image.data(), VramSize);
        const uint8_t* source = c.source == 0x06000000 ? Vram : RomBuffer;
        setChannel(c.channel, c.source, 0x02000000, 0, c.control);
        EXPECT_EQ(std::memcmp(Ewram, source, c.bytes), 0) << "channel " << c.channel << std::hex << " " << c.control;
        // One unit more would have gone past the end (or, for all of EWRAM, over its start).
        if (c.bytes < EwramSize) {
            EXPECT_EQ(Ewram[c.bytes], 0u) << "channel " << c.channel << std::hex << " " << c.control;
        }
    }
}

TEST(Dma, ImmediateTransferReloadsItsRegistersAndDisablesItself) {
    testMachineStart();
    for (uint32_t i = 0; i < 8; ++i) memWrite16(0x02000000 + 2 * i, 0x100 + i);
    setChannel(1, 0x02000000, 0x03000010, 8, 0x8000);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memRead16(0x03000010 + 2 * i), 0x100 + i);
    EXPECT_EQ(memRead16(0x03000020), 0u);
    EXPECT_EQ(visibleSource(1), 0x02000000u);
    EXPECT_EQ(visibleDest(1), 0x03000010u);
    EXPECT_EQ(imageWord(0x0BC), 0x02000000u);
    EXPECT_EQ(imageWord(0x0C0), 0x03000010u);
    EXPECT_EQ(ioImageRead16(0x0C6) & 0x8000, 0u);
    EXPECT_EQ(S.IoShadow[Shadow::DMA1CNT_H], 0x0000u);
    EXPECT_EQ(S.sliceBreak, 1u);
    EXPECT_EQ(dmaUnitCount, 0u);
    // The repeat bit does not keep an immediate transfer going.
    setChannel(1, 0x02000000, 0x03000040, 2, 0x8200);
    EXPECT_EQ(memRead16(0x03000042), 0x101u);
    EXPECT_EQ(S.IoShadow[Shadow::DMA1CNT_H], 0x0200u);
    EXPECT_EQ(visibleDest(1), 0x03000040u);
}

TEST(Dma, AddressSteps) {
    struct StepCase {
        uint32_t control;  // without the enable bit
        uint32_t source, dest;
        std::vector<uint32_t> destinations;  // where source halfwords 0x10, 0x11, 0x12 land, in order
    };
    const StepCase cases[] = {
        {0x0000, 0x02000000, 0x03000100, {0x03000100, 0x03000102, 0x03000104}},
        {0x0020, 0x02000000, 0x03000100, {0x03000100, 0x030000FE, 0x030000FC}},
        {0x0060, 0x02000000, 0x03000100, {0x03000100, 0x03000102, 0x03000104}},
        {0x0180, 0x02000000, 0x03000100, {0x03000100, 0x03000102, 0x03000104}},  // source 3 counts as increment
        {0x0080, 0x02000004, 0x03000100, {0x03000100, 0x03000102, 0x03000104}},  // source decrement
    };
    for (const StepCase& c : cases) {
        testMachineStart();
        for (uint32_t i = 0; i < 3; ++i) memWrite16(0x02000000 + 2 * i, 0x10 + i);
        setChannel(3, c.source, c.dest, 3, 0x8000 | c.control);
        const bool sourceDown = (c.control & 0x0180) == 0x0080;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(memRead16(c.destinations[i]), sourceDown ? 0x12 - i : 0x10 + i) << std::hex << c.control;
    }
    // Fixed destination: every unit goes to one place, the last one stays.
    testMachineStart();
    for (uint32_t i = 0; i < 3; ++i) memWrite32(0x02000000 + 4 * i, 0xA0 + i);
    setChannel(3, 0x02000000, 0x03000200, 3, 0x8440);
    EXPECT_EQ(memRead32(0x03000200), 0xA2u);
    EXPECT_EQ(memRead32(0x03000204), 0u);
}

TEST(Dma, HalfwordUnitsAlignTheSourceDown) {
    testLoadImage({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    setChannel(3, 0x08000001, 0x02000000, 2, 0x8000);
    EXPECT_EQ(memRead32(0x02000000), 0x44332211u);
    // Word units align to four.
    setChannel(3, 0x08000003, 0x02000010, 1, 0x8400);
    EXPECT_EQ(memRead32(0x02000010), 0x44332211u);
}

TEST(Dma, RepeatingHBlankTransfersContinueOrReloadTheDestination) {
    testMachineStart();
    for (uint32_t i = 0; i < 16; ++i) memWrite16(0x02000000 + 2 * i, 0x50 + i);
    // Destination control 0: the second block follows the first.
    setChannel(0, 0x02000000, 0x03000000, 2, 0xA200);
    dmaStartCheck(2, 0xF);
    dmaStartCheck(2, 0xF);
    EXPECT_EQ(memRead16(0x03000000), 0x50u);
    EXPECT_EQ(memRead16(0x03000006), 0x53u);
    EXPECT_EQ(visibleDest(0), 0x03000008u);
    EXPECT_EQ(imageWord(0x0B4), 0x03000008u);
    EXPECT_EQ(visibleSource(0), 0x02000008u);
    EXPECT_EQ(S.IoShadow[Shadow::DMA0CNT_H] & 0x8000, 0x8000u);

    // Destination control 3: the same block each time, the source moves on.
    setChannel(2, 0x02000000, 0x03000100, 2, 0xA260);
    dmaStartCheck(2, 0xF);
    dmaStartCheck(2, 0xF);
    EXPECT_EQ(memRead16(0x03000100), 0x52u);
    EXPECT_EQ(memRead16(0x03000102), 0x53u);
    EXPECT_EQ(memRead16(0x03000104), 0u);
    EXPECT_EQ(visibleDest(2), 0x03000100u);
    EXPECT_EQ(visibleSource(2), 0x02000008u);
}

TEST(Dma, TriggeredTransfersWaitForTheirTiming) {
    testMachineStart();
    memWrite16(0x02000000, 0x1234);
    setChannel(1, 0x02000000, 0x03000000, 0, 0x9000);  // VBlank: nothing yet
    EXPECT_EQ(memRead16(0x03000000), 0u);
    dmaStartCheck(2, 0xF);
    dmaStartCheck(0, 0xF);
    EXPECT_EQ(memRead16(0x03000000), 0u);
    dmaStartCheck(1, 0xD);  // channel 1 not asked for
    EXPECT_EQ(memRead16(0x03000000), 0u);
    dmaStartCheck(1, 0x2);
    EXPECT_EQ(memRead16(0x03000000), 0x1234u);
    // Without repeat it ran once and is off, its registers reloaded.
    EXPECT_EQ(S.IoShadow[Shadow::DMA1CNT_H], 0x1000u);
    EXPECT_EQ(visibleSource(1), 0x02000000u);
    EXPECT_EQ(visibleDest(1), 0x03000000u);
}

TEST(Dma, SpecialTimingMovesFourWordsToAFixedDestination) {
    testMachineStart();
    for (uint32_t i = 0; i < 8; ++i) memWrite32(0x02000000 + 4 * i, 0xC0 + i);
    setChannel(1, 0x02000000, 0x03000040, 100, 0xB200);  // special, repeat, halfwords and count ignored
    dmaStartCheck(3, 0x2);
    EXPECT_EQ(memRead32(0x03000040), 0xC3u);
    EXPECT_EQ(memRead32(0x03000044), 0u);
    EXPECT_EQ(visibleSource(1), 0x02000010u);
    EXPECT_EQ(visibleDest(1), 0x03000040u);
    dmaStartCheck(3, 0x2);
    EXPECT_EQ(memRead32(0x03000040), 0xC7u);

    // The sound FIFOs start channels 1 and 2 only, so channels 0 and 3 never run in special timing.
    setChannel(0, 0x02000000, 0x03000080, 1, 0xB600);
    setChannel(3, 0x02000000, 0x03000090, 1, 0xB600);
    dmaStartCheck(3, 0x2);
    dmaStartCheck(3, 0x4);
    EXPECT_EQ(memRead32(0x03000080), 0u);
    EXPECT_EQ(memRead32(0x03000090), 0u);
}

TEST(Dma, InterruptAtTheEndOncePerRun) {
    testMachineStart();
    setChannel(2, 0x02000000, 0x03000000, 4, 0xE200);  // HBlank, repeat, interrupt
    EXPECT_EQ(S.regIF, 0u);
    dmaStartCheck(2, 0xF);
    EXPECT_EQ(S.regIF, 0x400u);
    EXPECT_EQ(ioImageRead16(0x202), 0x400u);
    ioWrite16(0x202, 0x400);
    dmaStartCheck(2, 0xF);
    EXPECT_EQ(S.regIF, 0x400u);
    setChannel(0, 0x02000000, 0x03000000, 1, 0xC000);
    EXPECT_EQ(S.regIF, 0x500u);
}

TEST(Dma, TheBiosReadsAsZerosFromCartridgeCode) {
    testMachineStart();
    memWrite32(0x03000000, 0xFFFFFFFF);
    memWrite32(0x03000004, 0xFFFFFFFF);
    S.reg[15] = 0x08000100;
    setChannel(0, 0x00000000, 0x03000000, 2, 0xA600);  // HBlank repeat, words
    dmaStartCheck(2, 1);
    EXPECT_EQ(memRead32(0x03000000), 0u);
    EXPECT_EQ(memRead32(0x03000004), 0u);
    EXPECT_EQ(visibleSource(0), 0u);
    EXPECT_EQ(visibleDest(0), 0x03000008u);

    // Run from inside the BIOS, the same transfer reads the BIOS.
    S.reg[15] = 0x00000100;
    setChannel(3, 0x00000000, 0x03000010, 1, 0x8400);
    EXPECT_EQ(memRead32(0x03000010), 0xEA000006u);
}

TEST(Dma, SwitchingAChannelOffReloadsItsAddresses) {
    testMachineStart();
    setChannel(0, 0x02000000, 0x03000000, 2, 0xA200);
    dmaStartCheck(2, 1);
    EXPECT_EQ(visibleSource(0), 0x02000004u);
    memWrite16(channelBase(0) + 10, 0x2200);
    EXPECT_EQ(visibleSource(0), 0x02000000u);
    EXPECT_EQ(visibleDest(0), 0x03000000u);
    EXPECT_EQ(imageWord(0x0B0), 0x02000000u);
}

TEST(Dma, ARepeatingChannelToldToStopRepeatingRunsOnceMore) {
    testMachineStart();
    for (uint32_t i = 0; i < 4; ++i) memWrite16(0x02000000 + 2 * i, 0x70 + i);
    setChannel(3, 0x02000000, 0x03000000, 1, 0xA200);
    dmaStartCheck(2, 8);
    memWrite16(channelBase(3) + 10, 0xA000);  // enabled, HBlank, no repeat: not restarted
    EXPECT_EQ(memRead16(0x03000002), 0u);
    EXPECT_EQ(S.IoShadow[Shadow::DMA3CNT_H], 0xA000u);
    dmaStartCheck(2, 8);
    EXPECT_EQ(memRead16(0x03000002), 0x71u);
    EXPECT_EQ(S.IoShadow[Shadow::DMA3CNT_H], 0x2000u);
    dmaStartCheck(2, 8);
    EXPECT_EQ(memRead16(0x03000004), 0u);
}

TEST(Dma, AChannelWritingItsOwnControlIsNotRestartedInsideItself) {
    // A table of "enable, immediate" halfwords copied into the channel's own control register.
    std::vector<uint8_t> image(0x40);
    for (size_t i = 0; i < image.size(); i += 2) memStoreHost16(image.data() + i, 0x8040);
    testLoadImage(image);
    setChannel(3, 0x08000000, 0x040000DE, 8, 0x8040);
    EXPECT_EQ(dmaUnitCount, 0u);
    EXPECT_EQ(visibleSource(3), 0x08000000u);
    EXPECT_EQ(S.IoShadow[Shadow::DMA3CNT_H] & 0x8000, 0u);
}


// Transfers in plain memory take the direct copy; the rest keeps the bus
// routines. Either way every memory, the visible registers and the internal
// addresses must come out as the bus routines alone leave them.
struct PlainCopyCase {
    const char* what;
    uint32_t source, dest, count, control;  // channel 3, started at once
    bool direct;                            // whether the direct copy takes it
};

void PrintTo(const PlainCopyCase& c, std::ostream* os) { *os << c.what; }

const PlainCopyCase PlainCopyCases[] = {
    {"ROM to VRAM, halfwords", 0x08000000, 0x06000000, 4000, 0x8000, true},
    {"EWRAM to the VRAM mirror, words", 0x02000000, 0x06017000, 0x3000, 0x8400, true},
    {"VRAM mirror as source", 0x0601C000, 0x02000000, 0x1000, 0x8400, true},
    {"EWRAM wraps at its end", 0x0203FF00, 0x0203FFF0, 0x100, 0x8000, true},
    {"overlapping, destination above", 0x02000000, 0x02000010, 0x400, 0x8400, true},
    {"overlapping, destination below", 0x02000010, 0x02000000, 0x400, 0x8000, true},
    {"falling source and destination", 0x02001FFE, 0x03007FFE, 0x800, 0x80A0, true},
    {"fixed source fills the palette", 0x08000020, 0x05000000, 0x200, 0x8100, true},
    {"fixed destination", 0x03000100, 0x07000010, 0x80, 0x8440, true},
    {"IWRAM mirror as destination", 0x08000000, 0x03FF8000, 0x2000, 0x8400, true},
    {"unaligned addresses", 0x08000003, 0x02000006, 0x100, 0x8400, true},
    {"OAM to palette", 0x07000000, 0x05000100, 0x100, 0x8000, true},
    {"ROM mirror 0x0A", 0x0A000100, 0x02000000, 0x100, 0x8400, true},
    {"EWRAM mirror wraps", 0x0203FFF0, 0x02000000, 0x20, 0x8400, true},
    {"crossing from EWRAM into IWRAM", 0x02FFFFF0, 0x02000000, 0x20, 0x8400, false},
    {"into I/O (BG scroll registers)", 0x08000000, 0x04000010, 8, 0x8000, false},
    {"from I/O", 0x04000000, 0x02000000, 0x40, 0x8000, false},
    {"into SRAM", 0x08000000, 0x0E000000, 0x20, 0x8000, false},
    {"from the BIOS region", 0x00000000, 0x02000000, 0x40, 0x8400, false},
    {"into unmapped space", 0x08000000, 0x01000000, 0x40, 0x8400, false},
    {"into ROM (dropped)", 0x02000000, 0x08000000, 0x40, 0x8400, false},
};

struct MachineImage {
    std::vector<uint8_t> ewram, iwram, io, palette, vram, oam, backup;
    uint32_t source, dest;
    std::vector<uint32_t> shadow;
    uint64_t directUnits;
};

MachineImage runPlainCopy(const PlainCopyCase& c, bool fast) {
    std::vector<uint8_t> rom(0x10000);
    for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    testLoadImage(rom);
    S.reg[15] = 0x08000004;  // running from the cartridge
    for (uint32_t i = 0; i < EwramSize; ++i) Ewram[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    for (uint32_t i = 0; i < IwramSize; ++i) Iwram[i] = static_cast<uint8_t>(i * 5 + 1);
    for (uint32_t i = 0; i < VramSize; ++i) Vram[i] = static_cast<uint8_t>(i * 3 + (i >> 10));
    for (uint32_t i = 0; i < OamSize; ++i) Oam[i] = static_cast<uint8_t>(i + 9);
    for (uint32_t i = 0; i < PaletteSize; ++i) PaletteRam[i] = static_cast<uint8_t>(i * 11);
    cpuFastPaths = fast;
    const uint64_t directBefore = dmaPlainUnits;
    setChannel(3, c.source, c.dest, c.count, c.control);
    cpuFastPaths = 1;
    MachineImage m{{Ewram, Ewram + EwramSize}, {Iwram, Iwram + IwramSize}, {IoRegisters, IoRegisters + IoSize},
                   {PaletteRam, PaletteRam + PaletteSize}, {Vram, Vram + VramSize}, {Oam, Oam + OamSize},
                   {BackupBuffer, BackupBuffer + sizeof BackupBuffer}, dmaSource[3], dmaDest[3],
                   {S.IoShadow, S.IoShadow + Shadow::Count}, dmaPlainUnits - directBefore};
    return m;
}

class DmaPlainCopy : public testing::TestWithParam<PlainCopyCase> {};

TEST_P(DmaPlainCopy, SameResultAsTheBusRoutines) {
    const MachineImage bus = runPlainCopy(GetParam(), false);
    const MachineImage fast = runPlainCopy(GetParam(), true);
    EXPECT_TRUE(fast.ewram == bus.ewram) << "EWRAM";
    EXPECT_TRUE(fast.iwram == bus.iwram) << "IWRAM";
    EXPECT_TRUE(fast.io == bus.io) << "I/O image";
    EXPECT_TRUE(fast.palette == bus.palette) << "palette";
    EXPECT_TRUE(fast.vram == bus.vram) << "VRAM";
    EXPECT_TRUE(fast.oam == bus.oam) << "OAM";
    EXPECT_TRUE(fast.backup == bus.backup) << "backup memory";
    EXPECT_EQ(fast.source, bus.source);
    EXPECT_EQ(fast.dest, bus.dest);
    EXPECT_EQ(fast.shadow, bus.shadow);
    EXPECT_EQ(bus.directUnits, 0u);
    EXPECT_EQ(fast.directUnits, GetParam().direct ? GetParam().count : 0u);
}

INSTANTIATE_TEST_SUITE_P(Dma, DmaPlainCopy, testing::ValuesIn(PlainCopyCases),
                         [](const testing::TestParamInfo<PlainCopyCase>& info) { return "Case" + std::to_string(info.index); });

TEST(Dma, PlainCopyMovesWhatTheBusRoutinesWould) {
    // The identity above holds trivially if nothing moves: one case checked by hand.
    runPlainCopy(PlainCopyCases[1], true);  // EWRAM words into 0x06017000, whose upper part mirrors
    std::vector<uint8_t> ewram(EwramSize);
    for (uint32_t i = 0; i < EwramSize; ++i) ewram[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    // 0x06017000 to 0x06017FFF first; 0x06018000 and above land on 0x06010000
    // and above (overwriting that first part), and past the end of the
    // region's 128 KB the offsets start again at 0.
    EXPECT_EQ(std::memcmp(Vram + 0x10000, ewram.data() + 0x1000, 0x8000), 0);
    EXPECT_EQ(std::memcmp(Vram, ewram.data() + 0x9000, 0x3000), 0);
}

}  // namespace
