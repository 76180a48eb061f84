// The direct-sound FIFOs: timer overflows take samples in the order they
// were written, a FIFO holding 16 bytes or fewer asks its special-timing DMA
// channel for 16 more (once per 16 samples in a steady stream), a CPU-fed
// FIFO holds 32 bytes, the timers' prescalers and count-up pace them, the
// master enable gates them, with the classic mixer a FIFO that gets nothing
// is fed silence, and every wave buffer of FIFO_A bytes is pushed to the
// loop player as one block.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "sound/sound_unit.h"
#include "support/audio_device.h"
#include "support/machine.h"

namespace {

CpuStateRecord& S = CpuState;
constexpr uint32_t Io = 0x04000000;
constexpr uint32_t StreamA = 0x02000000, StreamB = 0x02010000;

uint32_t visibleSource(int n) {
    return S.IoShadow[Shadow::DMA0SAD_L + 6 * n] | (S.IoShadow[Shadow::DMA0SAD_H + 6 * n] << 16);
}

// DMA channel n streaming words from source to the FIFO at fifo: special
// timing, repeat, fixed destination (as a game sets up its sound DMA).
void streamDma(int n, uint32_t source, uint32_t fifo) {
    const uint32_t base = 0x040000B0 + 12 * n;
    memWrite32(base, source);
    memWrite32(base + 4, fifo);
    memWrite16(base + 8, 4);
    memWrite16(base + 10, 0xB640);
}

// The DMA runs so far of a channel that started at source: each moves 16 bytes.
uint32_t dmaRuns(int n, uint32_t source) { return (visibleSource(n) - source) / 16; }

void steps(int timer, int count) {
    for (int i = 0; i < count; ++i) fifoTimerHook(timer);
}

class Fifo : public testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        for (uint32_t i = 0; i < 0x8000; ++i) Ewram[i] = static_cast<uint8_t>(i + 1);
        soundMixer = SoundMixerUnit;
        memWrite16(Io | 0x084, 0x0080);  // master enable
    }
    void TearDown() override {
        soundOutputClose();
        audioDevice = nullptr;
    }
};

TEST_F(Fifo, StreamAsksForOneDmaPer16Samples) {
    streamDma(1, StreamA, 0x040000A0);
    memWrite16(Io | 0x082, 0x0B00);  // A to both outputs, timer 0, FIFO reset
    // The first step finds the FIFO empty: nothing to take, and the DMA runs.
    steps(0, 1);
    EXPECT_EQ(dmaRuns(1, StreamA), 1u);
    EXPECT_EQ(FifoState[FifoA].count, 16);
    // The next takes a sample and leaves 15: the DMA fills it to 31.
    steps(0, 1);
    EXPECT_EQ(dmaRuns(1, StreamA), 2u);
    EXPECT_EQ(FifoState[FifoA].count, 31);
    steps(0, 15);
    EXPECT_EQ(dmaRuns(1, StreamA), 3u);
    EXPECT_EQ(FifoState[FifoA].count, 32);
    for (uint32_t k = 1; k <= 8; ++k) {
        steps(0, 15);
        EXPECT_EQ(dmaRuns(1, StreamA), 2 + k) << k;
        EXPECT_EQ(FifoState[FifoA].count, 17) << k;
        steps(0, 1);
        EXPECT_EQ(dmaRuns(1, StreamA), 3 + k) << k;
        EXPECT_EQ(FifoState[FifoA].count, 32) << k;
    }
    // No silence went in: every byte the FIFO took came from the stream.
    EXPECT_EQ(waveFill, 16u * (3 + 8));
    EXPECT_EQ(FifoState[FifoA].readPosition, (16u + 16 * 8) & 31);
}

TEST_F(Fifo, SamplesComeOutInTheOrderWritten) {
    streamDma(1, StreamA, 0x040000A0);
    memWrite16(Io | 0x082, 0x0B00);
    steps(0, 1);
    for (int i = 0; i < 100; ++i) {
        steps(0, 1);
        ASSERT_EQ(FifoState[FifoA].currentSample, static_cast<uint8_t>(i + 1)) << i;
        ASSERT_EQ(SoundUnit.fifoSample[FifoA], static_cast<int8_t>(i + 1)) << i;
    }
}

TEST_F(Fifo, ACpuFedFifoHolds32BytesAndAnEmptyOneKeepsItsLastSample) {
    memWrite16(Io | 0x082, 0x0B00);
    for (uint32_t i = 0; i < 10; ++i) memWrite32(Io | 0x0A0, 0x04030201u + 0x04040404u * i);
    // 40 bytes written: the last 8 found it full.
    EXPECT_EQ(FifoState[FifoA].count, 32);
    memWrite8(Io | 0x0A0, 0x77);
    EXPECT_EQ(FifoState[FifoA].count, 32);
    for (int i = 0; i < 32; ++i) {
        steps(0, 1);
        ASSERT_EQ(FifoState[FifoA].currentSample, i + 1) << i;
    }
    EXPECT_EQ(FifoState[FifoA].count, 0);
    steps(0, 5);
    EXPECT_EQ(SoundUnit.fifoSample[FifoA], 32);
    // A byte write is one sample.
    memWrite8(Io | 0x0A1, 0xF0);
    steps(0, 1);
    EXPECT_EQ(SoundUnit.fifoSample[FifoA], -16);
}

TEST_F(Fifo, ResetBitsEmptyTheirFifoAndSilenceIt) {
    memWrite16(Io | 0x082, 0x3300);
    memWrite32(Io | 0x0A0, 0x40404040);
    memWrite32(Io | 0x0A4, 0x30303030);
    steps(0, 1);
    EXPECT_EQ(SoundUnit.fifoSample[FifoA], 0x40);
    EXPECT_EQ(SoundUnit.fifoSample[FifoB], 0x30);
    memWrite16(Io | 0x082, 0x3B00);
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(SoundUnit.fifoSample[FifoA], 0);
    EXPECT_EQ(FifoState[FifoB].count, 3);
    memWrite16(Io | 0x082, 0xB300);
    EXPECT_EQ(FifoState[FifoB].count, 0);
    EXPECT_EQ(SoundUnit.fifoSample[FifoB], 0);
    EXPECT_EQ(memRead16(Io | 0x082), 0x3300u);
}

TEST_F(Fifo, OneBlockPushPerWaveBufferOfBytes) {
    for (uint32_t size : {512u, 1024u, 2048u, 4096u}) {
        testMachineStart();
        waveBufferSize = size;
        const uint32_t before = soundBlocksPushed();
        for (uint32_t i = 0; i < size / 2 - 1; ++i) memWrite16(Io | 0x0A0, i);
        EXPECT_EQ(soundBlocksPushed(), before) << size;
        EXPECT_EQ(waveFill, size - 2) << size;
        memWrite16(Io | 0x0A2, 0);
        EXPECT_EQ(soundBlocksPushed(), before + 1) << size;
        EXPECT_EQ(waveFill, 0u) << size;
        // A word write is two halfwords.
        for (uint32_t i = 0; i < size / 4; ++i) memWrite32(Io | 0x0A0, i);
        EXPECT_EQ(soundBlocksPushed(), before + 2) << size;
    }
}

TEST_F(Fifo, TheClassicMixersBlockIsTheStreamWithItsSilence) {
    testAudioStart();
    soundMixer = SoundMixerClassic;
    mixerRate = 16384;
    ASSERT_TRUE(soundOutputOpen());
    streamDma(1, StreamA, 0x040000A0);
    memWrite16(Io | 0x082, 0x0B00);
    // 16384 Hz on a 16384 Hz device: one output frame per byte.
    memWrite16(Io | 0x100, 0xFBFF);
    ASSERT_EQ(soundOutputSampleRate(), 16384u);
    steps(0, 1 + 16 * 62);
    ASSERT_EQ(soundBlocksPushed(), 1u);
    // The player finishes its silent first pass, then plays the block.
    const std::vector<int16_t> stereo = testAudioRender(2048);
    std::vector<int16_t> out;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        ASSERT_EQ(stereo[i], stereo[i + 1]) << i;
        out.push_back(stereo[i]);
    }
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    ASSERT_LE(start, 1024u);
    auto frame = [](int v) { return static_cast<int16_t>(std::lround(v * 256.0 * 128.0 / 255.0)); };
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[start + i], frame(static_cast<int8_t>(i + 1))) << i;
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[start + i], 0) << i;
    for (int i = 32; i < 1024; ++i) EXPECT_EQ(out[start + i], frame(static_cast<int8_t>(i - 16 + 1))) << i;
}

TEST_F(Fifo, WithTheClassicMixerAFifoWithoutDmaIsFedSilence) {
    soundMixer = SoundMixerClassic;
    memWrite16(Io | 0x082, 0x0B00);
    steps(0, 1);
    EXPECT_EQ(waveFill, 16u);
    steps(0, 1);
    EXPECT_EQ(waveFill, 32u);  // 15 left is still low
    steps(0, 15);
    EXPECT_EQ(waveFill, 48u);
    steps(0, 16);
    EXPECT_EQ(waveFill, 64u);
    // The output keeps receiving (silent) blocks: 16 bytes per 16 steps.
    const uint32_t before = soundBlocksPushed();
    steps(0, 16 * 64);
    EXPECT_EQ(soundBlocksPushed(), before + 1);
    EXPECT_EQ(waveFill, 64u);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(WaveBuffer[i], 0) << i;
    EXPECT_GT(FifoState[FifoA].count, 0);
    EXPECT_LE(FifoState[FifoA].count, 32);
}

TEST_F(Fifo, ChannelBFollowsItsOwnTimerAndDmaChannel) {
    Ewram[StreamB & 0x3FFFF] = 0x55;
    streamDma(2, StreamB, 0x040000A4);
    memWrite16(Io | 0x082, 0xF000);  // B to both outputs, timer 1, FIFO reset; A off
    steps(0, 40);
    EXPECT_EQ(dmaRuns(2, StreamB), 0u);
    steps(1, 1);
    EXPECT_EQ(dmaRuns(2, StreamB), 1u);
    EXPECT_EQ(FifoState[FifoB].count, 16);
    steps(1, 1);
    EXPECT_EQ(dmaRuns(2, StreamB), 2u);
    EXPECT_EQ(SoundUnit.fifoSample[FifoB], 0x55);
    EXPECT_EQ(FifoState[FifoB].writePosition, 0u);
    EXPECT_EQ(waveFill, 0u);
    EXPECT_EQ(FifoState[FifoA].count, 0);
}

TEST_F(Fifo, ADisabledChannelIsNotStepped) {
    streamDma(1, StreamA, 0x040000A0);
    memWrite16(Io | 0x082, 0x0800);  // A paced by timer 0 but sent to no output
    steps(0, 20);
    EXPECT_EQ(dmaRuns(1, StreamA), 0u);
    EXPECT_EQ(FifoState[FifoA].readPosition, 0u);
    fifoStep(FifoA);
    EXPECT_EQ(FifoState[FifoA].readPosition, 0u);
    EXPECT_EQ(FifoState[FifoA].count, 0);
}

TEST_F(Fifo, WithTheMasterEnableOffNothingIsTaken) {
    streamDma(1, StreamA, 0x040000A0);
    memWrite16(Io | 0x082, 0x0B00);
    memWrite16(Io | 0x084, 0x0000);
    steps(0, 20);
    EXPECT_EQ(dmaRuns(1, StreamA), 0u);
    memWrite16(Io | 0x084, 0x0080);
    steps(0, 2);
    EXPECT_EQ(dmaRuns(1, StreamA), 2u);
}

TEST_F(Fifo, WhileSoundIsOffNothingRunsAndNothingIsCollected) {
    soundOn = 0;
    streamDma(1, StreamA, 0x040000A0);
    memWrite16(Io | 0x082, 0x0B00);
    steps(0, 100);
    EXPECT_EQ(dmaRuns(1, StreamA), 0u);
    memWrite16(Io | 0x0A0, 0x1234);
    EXPECT_EQ(waveFill, 0u);
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(FifoState[FifoA].writePosition, 0u);
}

TEST_F(Fifo, TimerZeroOverflowStepsTheFifo) {
    memWrite16(Io | 0x082, 0x0B00);
    memWrite32(Io | 0x0A0, 0x44332211);
    memWrite16(Io | 0x100, 0xFF00);
    memWrite16(Io | 0x102, 0x0080);
    S.sliceCycles = 200;
    timerUpdate();
    EXPECT_EQ(FifoState[FifoA].count, 4);
    S.sliceCycles = 100;
    timerUpdate();
    EXPECT_EQ(FifoState[FifoA].count, 3);
    EXPECT_EQ(SoundUnit.fifoSample[FifoA], 0x11);
}

// Slices of 100 cycles, each ended by timerUpdate; the samples taken meanwhile.
uint32_t samplesTaken(int fifo, uint32_t slices) {
    const int32_t before = FifoState[fifo].count;
    for (uint32_t i = 0; i < slices; ++i) {
        S.sliceCycles = 100;
        timerUpdate();
    }
    return static_cast<uint32_t>(before - FifoState[fifo].count);
}

TEST_F(Fifo, ThePrescalerAndCountUpPaceTheFifos) {
    memWrite16(Io | 0x082, 0x7700);  // A on timer 1, B on timer 1... A set below
    memWrite16(Io | 0x082, 0x7300);  // A on timer 0, B on timer 1
    for (int i = 0; i < 8; ++i) {
        memWrite32(Io | 0x0A0, 0);
        memWrite32(Io | 0x0A4, 0);
    }
    // Timer 0: prescaler 64, 4 ticks a period: a sample every 256 cycles.
    memWrite16(Io | 0x100, 0xFFFC);
    memWrite16(Io | 0x102, 0x0081);
    // Timer 1 counts timer 0's overflows: B takes one sample per 2 of A's.
    memWrite16(Io | 0x104, 0xFFFE);
    memWrite16(Io | 0x106, 0x0084);
    const int32_t b = FifoState[FifoB].count;
    EXPECT_EQ(samplesTaken(FifoA, 64), 25u);  // 6400 cycles
    EXPECT_EQ(b - FifoState[FifoB].count, 12);
}

TEST_F(Fifo, FifoResetClearsTheWaveBufferButKeepsTheFill) {
    memWrite16(Io | 0x082, 0x0300);
    for (uint32_t i = 0; i < 50; ++i) memWrite16(Io | 0x0A0, 0x5A5A);
    EXPECT_EQ(waveFill, 100u);
    memWrite16(Io | 0x082, 0x0B00);
    EXPECT_EQ(waveFill, 100u);
    for (uint32_t i = 0; i < WaveBufferCapacity; ++i) ASSERT_EQ(WaveBuffer[i], 0) << i;
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(FifoState[FifoA].writePosition, 0u);
    // The next write goes on at the old fill position.
    memWrite16(Io | 0x0A0, 0x2211);
    EXPECT_EQ(WaveBuffer[100], 0x11);
    EXPECT_EQ(WaveBuffer[101], 0x22);
}

TEST_F(Fifo, AFillLargerThanASmallerWaveBufferStillPushes) {
    for (uint32_t i = 0; i < 300; ++i) memWrite16(Io | 0x0A0, 0);
    ASSERT_EQ(waveFill, 600u);
    waveBufferSize = 512;
    const uint32_t before = soundBlocksPushed();
    memWrite16(Io | 0x0A0, 0);
    EXPECT_EQ(soundBlocksPushed(), before + 1);
    EXPECT_EQ(waveFill, 0u);
}

TEST_F(Fifo, AWaveBufferSizeOutsideItsListIsUsedAs1024) {
    for (uint32_t size : {0u, 1u, 3000u, 8192u, 0xFFFFFFFFu}) {
        testMachineStart();
        waveBufferSize = size;
        const uint32_t before = soundBlocksPushed();
        for (uint32_t i = 0; i < 511; ++i) memWrite16(Io | 0x0A0, 0);
        EXPECT_EQ(soundBlocksPushed(), before) << size;
        memWrite16(Io | 0x0A0, 0);
        EXPECT_EQ(soundBlocksPushed(), before + 1) << size;
    }
}

}  // namespace
