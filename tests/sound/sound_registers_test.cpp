// The sound registers: what each byte and halfword write keeps in the image
// (and so what the game reads back), SOUNDCNT_X's channel-on flags, wave RAM
// taking halfwords only, the writes dropped while sound is off, and the
// machine reset's part.
#include <gtest/gtest.h>

#include "bus/io.h"
#include "bus/memory.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "support/machine.h"

namespace {

constexpr uint32_t Io = 0x04000000;

struct ByteCase {
    uint32_t offset;
    uint32_t written;
    uint32_t readBack;  // the byte at the offset afterwards
};

// Every byte-written register byte, written with all bits set.
const ByteCase ByteCases[] = {
    {0x060, 0xFF, 0x7F}, {0x061, 0xFF, 0x00}, {0x062, 0xFF, 0xFF}, {0x063, 0xFF, 0xFF}, {0x064, 0xFF, 0xFF},
    {0x065, 0x47, 0x47}, {0x068, 0xFF, 0xFF}, {0x069, 0xFF, 0xFF}, {0x06C, 0xFF, 0xFF}, {0x06D, 0x7F, 0x47},
    {0x070, 0xFF, 0xE0}, {0x071, 0xFF, 0x00}, {0x072, 0xFF, 0xFF}, {0x073, 0xFF, 0xE0}, {0x074, 0xFF, 0xFF},
    {0x075, 0x7F, 0x47}, {0x078, 0xFF, 0x3F}, {0x079, 0xFF, 0xFF}, {0x07C, 0xFF, 0xFF}, {0x07D, 0x7F, 0x40},
    {0x080, 0xFF, 0x77}, {0x081, 0xFF, 0xFF}, {0x085, 0xFF, 0x00},
    // SOUNDCNT_H takes bytes as halfwords (the other byte from the image).
    {0x082, 0xFF, 0x0F}, {0x083, 0xFF, 0x77},
};

TEST(SoundRegisters, ByteWritesKeepTheConsolesMasks) {
    for (const ByteCase& c : ByteCases) {
        testMachineStart();
        memWrite8(Io | c.offset, c.written);
        EXPECT_EQ(memRead8(Io | c.offset), c.readBack) << std::hex << c.offset;
    }
}

struct HalfCase {
    uint32_t offset;
    uint32_t written;
    uint32_t readBack;
};

// Halfword writes: the byte-written registers as two bytes, the rest whole.
const HalfCase HalfCases[] = {
    {0x060, 0xFFFF, 0x007F},  // SOUND1CNT_L
    {0x064, 0x47FF, 0x47FF},  // SOUND1CNT_X without restart
    {0x070, 0xFFFF, 0x00E0},  // SOUND3CNT_L
    {0x072, 0xFFFF, 0xE0FF},  // SOUND3CNT_H
    {0x078, 0xFFFF, 0xFF3F},  // SOUND4CNT_L
    {0x080, 0xFFFF, 0xFF77},  // SOUNDCNT_L
    {0x082, 0xFFFF, 0x770F},  // SOUNDCNT_H: the two FIFO reset bits read back as 0
    {0x082, 0x8B04, 0x0304},
    {0x088, 0xFFFF, 0xC3FF},  // SOUNDBIAS
    {0x090, 0xBEEF, 0xBEEF},  // wave RAM
    {0x09E, 0x1234, 0x1234},
};

TEST(SoundRegisters, HalfwordWritesReadBackWhatTheMasksKeep) {
    for (const HalfCase& c : HalfCases) {
        testMachineStart();
        memWrite16(Io | c.offset, c.written);
        EXPECT_EQ(memRead16(Io | c.offset), c.readBack) << std::hex << c.offset;
    }
}

TEST(SoundRegisters, FifosKeepTheWrittenValueInTheImageAndReadAsZero) {
    testMachineStart();
    memWrite16(Io | 0x0A0, 0x1234);
    memWrite16(Io | 0x0A6, 0xABCD);
    EXPECT_EQ(ioImageRead16(0x0A0), 0x1234);
    EXPECT_EQ(ioImageRead16(0x0A6), 0xABCD);
    EXPECT_EQ(memRead16(Io | 0x0A0), 0u);
}

TEST(SoundRegisters, WaveRamTakesHalfwordsButNoBytes) {
    testMachineStart();
    memWrite16(Io | 0x090, 0xFF00);
    memWrite16(Io | 0x09E, 0xFF00);
    memWrite8(Io | 0x090, 0x5A);
    memWrite8(Io | 0x09F, 0x5A);
    EXPECT_EQ(memRead16(Io | 0x090), 0xFF00u);
    EXPECT_EQ(memRead16(Io | 0x09E), 0xFF00u);
    memWrite32(Io | 0x094, 0x89ABCDEF);
    EXPECT_EQ(memRead32(Io | 0x094), 0x89ABCDEFu);
}

struct FlagCase {
    const char* name;
    uint32_t offset;
    uint32_t value;
    uint32_t flagsBefore;  // SOUNDCNT_X low byte before the write
    uint32_t flagsAfter;
};

const FlagCase FlagCases[] = {
    {"channel 1 restart", 0x065, 0x80, 0x00, 0x01},
    {"channel 1 without restart", 0x065, 0x47, 0x00, 0x00},
    {"channel 2 restart", 0x06D, 0x80, 0x00, 0x02},
    {"channel 4 restart", 0x07D, 0x80, 0x00, 0x08},
    {"channel 3 off clears its flag", 0x070, 0x00, 0x8F, 0x8B},
    {"channel 3 on keeps it", 0x070, 0x80, 0x8F, 0x8F},
    {"SOUNDCNT_X 0x80 keeps the flags", 0x084, 0x80, 0x0F, 0x8F},
    {"SOUNDCNT_X 0x00 keeps the flags too", 0x084, 0x00, 0x8F, 0x0F},
    {"SOUNDCNT_X cannot set the flags", 0x084, 0x0F, 0x00, 0x00},
};

TEST(SoundRegisters, ChannelOnFlagsAreSetByRestartsAndNeverByAWrite) {
    for (const FlagCase& c : FlagCases) {
        testMachineStart();
        IoRegisters[0x084] = static_cast<uint8_t>(c.flagsBefore);
        memWrite8(Io | c.offset, c.value);
        EXPECT_EQ(memRead8(Io | 0x084), c.flagsAfter) << c.name;
    }
}

TEST(SoundRegisters, ChannelThreeRestartNeedsItsChannelOn) {
    testMachineStart();
    memWrite8(Io | 0x075, 0x80);
    EXPECT_EQ(IoRegisters[0x084] & 4, 0);
    memWrite16(Io | 0x070, 0x0080);
    memWrite16(Io | 0x074, 0xFFFF);
    EXPECT_EQ(IoRegisters[0x084] & 4, 4);
    EXPECT_EQ(memRead16(Io | 0x074), 0xC7FFu);
}

TEST(SoundRegisters, WhileSoundIsOffOnlySoundcntHBiasWaveRamAndFifoImagesChange) {
    testMachineStart();
    soundOn = 0;
    memWrite16(Io | 0x062, 0xFFFF);
    memWrite16(Io | 0x080, 0xFFFF);
    memWrite16(Io | 0x084, 0x0080);
    memWrite16(Io | 0x082, 0x0302);
    memWrite16(Io | 0x088, 0x0123);
    memWrite16(Io | 0x092, 0x4567);
    memWrite16(Io | 0x0A0, 0x89AB);
    EXPECT_EQ(memRead16(Io | 0x062), 0u);
    EXPECT_EQ(memRead16(Io | 0x080), 0u);
    EXPECT_EQ(memRead16(Io | 0x084), 0u);
    EXPECT_EQ(memRead16(Io | 0x082), 0x0302u);
    EXPECT_EQ(memRead16(Io | 0x088), 0x0123u);
    EXPECT_EQ(memRead16(Io | 0x092), 0x4567u);
    EXPECT_EQ(ioImageRead16(0x0A0), 0x89ABu);
    // The FIFO itself took nothing.
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(waveFill, 0u);
}

TEST(SoundRegisters, SoundResetWritesWaveRamAsPairsOfZeroAndFF) {
    testMachineStart();
    for (uint32_t o = 0x090; o < 0x0A0; o += 2) memWrite16(Io | o, 0x1234);
    memWrite16(Io | 0x082, 0x0B00);  // channel A on both outputs, timer 0
    memWrite32(Io | 0x0A0, 0x44332211);
    soundReset();
    for (uint32_t o = 0x090; o < 0x0A0; o += 2) {
        EXPECT_EQ(IoRegisters[o], 0x00) << std::hex << o;
        EXPECT_EQ(IoRegisters[o + 1], 0xFF) << std::hex << o;
    }
    // The FIFOs and the fill stay.
    EXPECT_EQ(FifoState[FifoA].enabled, 1);
    EXPECT_EQ(FifoState[FifoA].count, 4);
    EXPECT_EQ(FifoState[FifoA].writePosition, 4u);
    EXPECT_EQ(waveFill, 4u);
    EXPECT_EQ(WaveBuffer[0], 0x11);
    EXPECT_EQ(WaveBuffer[3], 0x44);
}

// The machine reset's register reset writes SOUNDCNT_H = 0x880E: both FIFOs
// are emptied and switched off, and only waveFill carries over.
TEST(SoundRegisters, MachineResetEmptiesTheFifosButKeepsTheFill) {
    testMachineStart();
    memWrite16(Io | 0x082, 0x0B00);
    memWrite32(Io | 0x0A0, 0x44332211);
    resetMachine();
    EXPECT_EQ(memRead16(Io | 0x082), 0x000Eu);
    EXPECT_EQ(memRead16(Io | 0x088), 0x0200u);
    EXPECT_EQ(memRead16(Io | 0x090), 0x0000u);
    EXPECT_EQ(FifoState[FifoA].enabled, 0);
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(WaveBuffer[0], 0);
    EXPECT_EQ(waveFill, 4u);
}

}  // namespace
