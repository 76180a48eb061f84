// The sound registers: what each byte and halfword write keeps in the image
// (and so what the game reads back), the master enable, the two wave RAM
// banks, SOUNDCNT_X's channel-on flags, the writes dropped while sound is
// off, and the machine reset's part.
#include <gtest/gtest.h>

#include "bus/io.h"
#include "bus/memory.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "sound/sound_unit.h"
#include "support/machine.h"

namespace {

constexpr uint32_t Io = 0x04000000;

// Every halfword of the sound area written with all bits set (the restart
// bits clear), read back with the console's masks: write-only fields and
// unused bits read 0.
struct ReadBackCase {
    uint32_t offset;
    uint32_t written;
    uint32_t readBack;
};

const ReadBackCase ReadBackCases[] = {
    {0x060, 0xFFFF, 0x007F},  // SOUND1CNT_L: sweep
    {0x062, 0xFFFF, 0xFFC0},  // SOUND1CNT_H: the length is write-only
    {0x064, 0x7FFF, 0x4000},  // SOUND1CNT_X: the rate is write-only
    {0x066, 0xFFFF, 0x0000},
    {0x068, 0xFFFF, 0xFFC0},  // SOUND2CNT_L
    {0x06A, 0xFFFF, 0x0000},
    {0x06C, 0x7FFF, 0x4000},  // SOUND2CNT_H
    {0x06E, 0xFFFF, 0x0000},
    {0x070, 0xFFFF, 0x00E0},  // SOUND3CNT_L
    {0x072, 0xFFFF, 0xE000},  // SOUND3CNT_H: the length is write-only
    {0x074, 0x7FFF, 0x4000},  // SOUND3CNT_X
    {0x076, 0xFFFF, 0x0000},
    {0x078, 0xFFFF, 0xFF00},  // SOUND4CNT_L: the length is write-only
    {0x07A, 0xFFFF, 0x0000},
    {0x07C, 0x7FFF, 0x40FF},  // SOUND4CNT_H
    {0x07E, 0xFFFF, 0x0000},
    {0x080, 0xFFFF, 0xFF77},  // SOUNDCNT_L
    {0x082, 0xFFFF, 0x770F},  // SOUNDCNT_H: the two FIFO reset bits read 0
    {0x082, 0x8B04, 0x0304},
    {0x084, 0xFFFF, 0x0080},  // SOUNDCNT_X: the channel flags are the unit's
    {0x086, 0xFFFF, 0x0000},
    {0x088, 0xFFFF, 0xC3FE},  // SOUNDBIAS
    {0x08A, 0xFFFF, 0x0000},
    {0x08C, 0xFFFF, 0x0000},
    {0x08E, 0xFFFF, 0x0000},
    {0x090, 0xBEEF, 0xBEEF},  // wave RAM
    {0x09E, 0x1234, 0x1234},
    {0x0A0, 0x1234, 0x0000},  // FIFO_A and FIFO_B are write-only
    {0x0A6, 0x1234, 0x0000},
};

void masterOn() { memWrite16(Io | 0x084, 0x0080); }

TEST(SoundRegisters, HalfwordsReadBackWithTheConsolesMasks) {
    for (const ReadBackCase& c : ReadBackCases) {
        testMachineStart();
        masterOn();
        memWrite16(Io | c.offset, c.written);
        EXPECT_EQ(memRead16(Io | c.offset), c.readBack) << std::hex << c.offset;
        // Bytes take the same masks, one half at a time.
        testMachineStart();
        masterOn();
        memWrite8(Io | c.offset, c.written & 0xFF);
        memWrite8(Io | (c.offset + 1), c.written >> 8);
        EXPECT_EQ(memRead16(Io | c.offset), c.readBack) << "bytes " << std::hex << c.offset;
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

TEST(SoundRegisters, WithTheMasterEnableOffTheChannelRegistersReadZeroAndIgnoreWrites) {
    testMachineStart();
    masterOn();
    memWrite16(Io | 0x062, 0xF0C0);
    memWrite16(Io | 0x080, 0x1177);
    memWrite16(Io | 0x064, 0x8400);  // channel 1 restarted
    EXPECT_EQ(memRead8(Io | 0x084), 0x81u);
    memWrite16(Io | 0x084, 0x0000);
    EXPECT_EQ(memRead16(Io | 0x062), 0u);
    EXPECT_EQ(memRead16(Io | 0x080), 0u);
    EXPECT_EQ(memRead16(Io | 0x084), 0u);
    memWrite16(Io | 0x062, 0xF0C0);
    memWrite16(Io | 0x068, 0xF0C0);
    EXPECT_EQ(memRead16(Io | 0x062), 0u);
    EXPECT_EQ(memRead16(Io | 0x068), 0u);
    // SOUNDCNT_H, SOUNDBIAS and wave RAM stay usable.
    memWrite16(Io | 0x082, 0x0302);
    memWrite16(Io | 0x088, 0x0124);
    memWrite16(Io | 0x092, 0x4567);
    EXPECT_EQ(memRead16(Io | 0x082), 0x0302u);
    EXPECT_EQ(memRead16(Io | 0x088), 0x0124u);
    EXPECT_EQ(memRead16(Io | 0x092), 0x4567u);
    // Turned on again, the channel registers start from 0.
    masterOn();
    EXPECT_EQ(memRead16(Io | 0x062), 0u);
    memWrite16(Io | 0x062, 0xF0C0);
    EXPECT_EQ(memRead16(Io | 0x062), 0xF0C0u);
}

TEST(SoundRegisters, WaveRamTheCpuSeesIsTheBankNotPlayed) {
    testMachineStart();
    masterOn();
    memWrite16(Io | 0x070, 0x0000);  // bank 0 played: the CPU sees bank 1
    for (uint32_t o = 0x090; o < 0x0A0; o += 2) memWrite16(Io | o, 0x1111);
    memWrite8(Io | 0x09F, 0x5A);     // bytes reach wave RAM too
    memWrite16(Io | 0x070, 0x0040);  // bank 1 played: the CPU sees bank 0
    for (uint32_t o = 0x090; o < 0x0A0; o += 2) memWrite16(Io | o, 0x2222);
    EXPECT_EQ(memRead16(Io | 0x090), 0x2222u);
    memWrite16(Io | 0x070, 0x0000);
    EXPECT_EQ(memRead16(Io | 0x090), 0x1111u);
    EXPECT_EQ(memRead8(Io | 0x09F), 0x5Au);
    EXPECT_EQ(SoundUnit.waveRam[1][15], 0x5A);
    EXPECT_EQ(SoundUnit.waveRam[0][0], 0x22);
}

struct FlagCase {
    const char* name;
    uint32_t offset;
    uint32_t value;
    uint32_t flagsAfter;
};

// Each after the master enable and an initial volume of 15 for channels 1, 2, 4.
const FlagCase FlagCases[] = {
    {"channel 1 restart", 0x065, 0x80, 0x81},
    {"channel 1 without restart", 0x065, 0x47, 0x80},
    {"channel 2 restart", 0x06D, 0x80, 0x82},
    {"channel 3 restart without its channel on", 0x075, 0x80, 0x80},
    {"channel 4 restart", 0x07D, 0x80, 0x88},
    {"SOUNDCNT_X cannot set the flags", 0x084, 0x8F, 0x80},
};

TEST(SoundRegisters, ChannelOnFlagsAreSetByRestartsAndNeverByAWrite) {
    for (const FlagCase& c : FlagCases) {
        testMachineStart();
        masterOn();
        for (uint32_t envelope : {0x063u, 0x069u, 0x079u}) memWrite8(Io | envelope, 0xF0);
        memWrite8(Io | c.offset, c.value);
        EXPECT_EQ(memRead8(Io | 0x084), c.flagsAfter) << c.name;
    }
}

TEST(SoundRegisters, AChannelWithItsOutputOffStopsAndCannotRestart) {
    testMachineStart();
    masterOn();
    memWrite8(Io | 0x063, 0xF0);
    memWrite8(Io | 0x065, 0x80);
    EXPECT_EQ(memRead8(Io | 0x084) & 1, 1u);
    // Initial volume 0 with a falling envelope turns channel 1's output off.
    memWrite8(Io | 0x063, 0x00);
    EXPECT_EQ(memRead8(Io | 0x084) & 1, 0u);
    memWrite8(Io | 0x065, 0x80);
    EXPECT_EQ(memRead8(Io | 0x084) & 1, 0u);
    // A rising envelope from 0 keeps it on.
    memWrite8(Io | 0x063, 0x08);
    memWrite8(Io | 0x065, 0x80);
    EXPECT_EQ(memRead8(Io | 0x084) & 1, 1u);
    // Channel 3 needs its channel-on bit; clearing it stops the channel.
    memWrite16(Io | 0x070, 0x0080);
    memWrite16(Io | 0x074, 0x8000);
    EXPECT_EQ(memRead8(Io | 0x084) & 4, 4u);
    memWrite16(Io | 0x070, 0x0000);
    EXPECT_EQ(memRead8(Io | 0x084) & 4, 0u);
}

TEST(SoundRegisters, WhileSoundIsOffOnlySoundcntHBiasWaveRamAndFifoImagesChange) {
    testMachineStart();
    soundOn = 0;
    memWrite16(Io | 0x062, 0xFFFF);
    memWrite16(Io | 0x080, 0xFFFF);
    memWrite16(Io | 0x084, 0x0080);
    memWrite16(Io | 0x082, 0x0302);
    memWrite16(Io | 0x088, 0x0124);
    memWrite16(Io | 0x092, 0x4567);
    memWrite16(Io | 0x0A0, 0x89AB);
    EXPECT_EQ(memRead16(Io | 0x062), 0u);
    EXPECT_EQ(memRead16(Io | 0x080), 0u);
    EXPECT_EQ(memRead16(Io | 0x084), 0u);
    EXPECT_EQ(memRead16(Io | 0x082), 0x0302u);
    EXPECT_EQ(memRead16(Io | 0x088), 0x0124u);
    EXPECT_EQ(memRead16(Io | 0x092), 0x4567u);
    EXPECT_EQ(ioImageRead16(0x0A0), 0x89ABu);
    // The FIFO itself took nothing.
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(waveFill, 0u);
    soundOn = 1;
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
    // The FIFOs keep their set-up and the fill stays, but a new game never
    // hears the bytes of the one before.
    EXPECT_EQ(FifoState[FifoA].enabled, 1);
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(FifoState[FifoA].writePosition, 0u);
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
