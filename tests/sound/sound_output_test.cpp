// The audio output: opening with the settings and the retries, a failed open
// that keeps soundOn, the rate from timer 0's reload with its clamps, play,
// stop and clear, the Sound page's reopen, and the device's lock around every
// change of the sample.
#include <gtest/gtest.h>

#include "bus/io.h"
#include "bus/memory.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "support/audio_device.h"
#include "support/machine.h"

namespace {

constexpr uint32_t Io = 0x04000000;

// The classic loop player's output (the whole unit's is in sound_unit_test.cpp).
class SoundOutput : public testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        testAudioStart();
        soundMixer = SoundMixerClassic;
    }
    void TearDown() override {
        soundOutputClose();
        audioDevice = nullptr;
    }
};

bool anySound(const std::vector<int16_t>& frames) {
    for (int16_t v : frames)
        if (v != 0) return true;
    return false;
}

// Fills the sample with a loud block and plays it past the loop point.
void pushLoudBlock() {
    for (uint32_t i = 0; i < soundBlockSize() / 2; ++i) memWrite16(Io | 0x0A0, 0x4040);
    testAudioRender(4096 * 4);
}

TEST_F(SoundOutput, OpensWithTheSettings) {
    mixerRate = 22050;
    mixerBuffer = 200;
    ASSERT_TRUE(soundOutputOpen());
    EXPECT_TRUE(soundOutputIsOpen());
    EXPECT_FALSE(soundOutputFailed());
    EXPECT_EQ(TestAudio.opens, 1u);
    EXPECT_EQ(TestAudio.askedRate, 22050u);
    EXPECT_EQ(TestAudio.askedBufferMs, 200u);
    EXPECT_EQ(soundOutputDeviceRate(), 22050u);
    EXPECT_EQ(soundOutputSampleRate(), 11025u);  // until timer 0 sets it
}

TEST_F(SoundOutput, ADeviceOfAnotherRateIsTaken) {
    TestAudio.ownRate = 48000;
    ASSERT_TRUE(soundOutputOpen());
    EXPECT_EQ(soundOutputDeviceRate(), 48000u);
    memWrite16(Io | 0x082, 0x0300);
    memWrite16(Io | 0x100, 0xFFFF);
    EXPECT_EQ(soundOutputSampleRate(), 48000u * 16);
}

TEST_F(SoundOutput, ARefusingDeviceIsTriedTenTimes) {
    TestAudio.refusals = 9;
    EXPECT_TRUE(soundOutputOpen());
    EXPECT_EQ(TestAudio.opens, 10u);
    soundOutputClose();
    TestAudio = TestAudioRecord{};
    TestAudio.refusals = 100;
    EXPECT_FALSE(soundOutputOpen());
    EXPECT_EQ(TestAudio.opens, 10u);
}

TEST_F(SoundOutput, AFailedOpenKeepsSoundOnAndTheMachineRunsSilently) {
    TestAudio.refusals = 100;
    EXPECT_FALSE(soundOutputOpen());
    EXPECT_EQ(soundOn, 1u);
    EXPECT_TRUE(soundOutputFailed());
    EXPECT_FALSE(soundOutputIsOpen());
    // The sound registers stay live and blocks are still collected.
    memWrite16(Io | 0x084, 0x0080);
    memWrite16(Io | 0x080, 0xFFFF);
    EXPECT_EQ(memRead16(Io | 0x080), 0xFF77u);
    for (uint32_t i = 0; i < 512; ++i) memWrite16(Io | 0x0A0, 0x1111);
    EXPECT_EQ(soundBlocksPushed(), 1u);
    soundChannelPlay();
    soundChannelStop();
    clearSoundSample();
    setOutputFrequency(0xFC00, 1);
    EXPECT_EQ(TestAudio.locks, 0u);
    // A later open that works clears the failure.
    TestAudio.refusals = 0;
    EXPECT_TRUE(soundOutputOpen());
    EXPECT_FALSE(soundOutputFailed());
}

TEST_F(SoundOutput, WithoutADeviceTheOpenFailsAtOnce) {
    audioDevice = nullptr;
    soundOpenRetryMs = 1000;
    EXPECT_FALSE(soundOutputOpen());
    EXPECT_TRUE(soundOutputFailed());
    EXPECT_EQ(soundOn, 1u);
}

TEST(SoundRate, FollowsTimerZerosReload) {
    struct RateCase {
        uint32_t reload, rate;
    };
    const RateCase cases[] = {
        {0xFC00, 16400},      // 16777216 / 1023
        {0xFB1A, 13389},      // the demo's reload: 16777216 / 1253
        {0xFFFE, 16777216},   // a difference of 1
        {0xFFFF, 16777216},   // a difference of 0 counts as 1
        {0x0000, 256},        // 16777216 / 65535
        {0x1FC00, 16400},     // only the low 16 bits count
    };
    for (const RateCase& c : cases) EXPECT_EQ(soundRateForReload(c.reload), c.rate) << std::hex << c.reload;
}

TEST_F(SoundOutput, Tm0cntLSetsTheRateOnlyForChannelAOnTimerZero) {
    ASSERT_TRUE(soundOutputOpen());
    memWrite16(Io | 0x082, 0x0300);  // A on, timer 0
    memWrite16(Io | 0x100, 0xFC00);
    EXPECT_EQ(soundOutputSampleRate(), 16400u);
    // Above what the player can resample: 16 source samples per device frame.
    memWrite16(Io | 0x100, 0xFFFF);
    EXPECT_EQ(soundOutputSampleRate(), 44100u * 16);
    memWrite16(Io | 0x100, 0xFC00);
    memWrite16(Io | 0x082, 0x0700);  // A paced by timer 1
    memWrite16(Io | 0x100, 0xF000);
    EXPECT_EQ(soundOutputSampleRate(), 16400u);
    memWrite16(Io | 0x082, 0x0000);  // A sent nowhere
    memWrite16(Io | 0x100, 0xF000);
    EXPECT_EQ(soundOutputSampleRate(), 16400u);
    memWrite16(Io | 0x082, 0x0300);
    soundOn = 0;
    memWrite16(Io | 0x100, 0xF000);
    EXPECT_EQ(soundOutputSampleRate(), 16400u);
    soundOn = 1;
    // The other timers' reloads never set it.
    memWrite16(Io | 0x104, 0xF000);
    EXPECT_EQ(soundOutputSampleRate(), 16400u);
    // Every open starts at 11025 Hz again.
    ASSERT_TRUE(soundOutputOpen());
    EXPECT_EQ(soundOutputSampleRate(), 11025u);
}

TEST_F(SoundOutput, StopFadesToSilencePlayAndClearWork) {
    ASSERT_TRUE(soundOutputOpen());
    pushLoudBlock();
    EXPECT_TRUE(anySound(testAudioRender(1024)));
    soundChannelStop();
    // A fade of 5 ms instead of a click: the level falls step by step.
    const std::vector<int16_t> fade = testAudioRender(441);
    EXPECT_GT(fade[0], 8000);
    for (size_t i = 2; i < fade.size(); i += 2) ASSERT_LE(fade[i], fade[i - 2]) << i;
    EXPECT_GT(fade[2 * 110], 0);
    EXPECT_EQ(fade[2 * 230], 0);
    EXPECT_FALSE(anySound(testAudioRender(4096)));
    // Run/Resume: play, stop, play.
    soundChannelPlay();
    soundChannelStop();
    soundChannelPlay();
    EXPECT_TRUE(anySound(testAudioRender(1024)));
    clearSoundSample();
    EXPECT_FALSE(anySound(testAudioRender(8192)));
}

TEST_F(SoundOutput, EveryChangeOfTheSampleHappensUnderTheLock) {
    ASSERT_TRUE(soundOutputOpen());
    const uint32_t before = TestAudio.locks;
    memWrite16(Io | 0x082, 0x0300);
    memWrite16(Io | 0x100, 0xFC00);
    for (uint32_t i = 0; i < 512; ++i) memWrite16(Io | 0x0A0, 0);
    soundChannelStop();
    soundChannelPlay();
    clearSoundSample();
    EXPECT_EQ(TestAudio.locks - before, 5u);  // rate, push, stop, play, clear
    EXPECT_EQ(TestAudio.locks, TestAudio.unlocks);
}

TEST_F(SoundOutput, OpenStartsTheFillAgainAndTakesAValidWaveBufferSize) {
    for (uint32_t i = 0; i < 100; ++i) memWrite16(Io | 0x0A0, 0);
    ASSERT_EQ(waveFill, 200u);
    waveBufferSize = 3000;
    ASSERT_TRUE(soundOutputOpen());
    EXPECT_EQ(waveFill, 0u);
    EXPECT_EQ(waveBufferSize, 1024u);
    EXPECT_EQ(soundBlocksPushed(), 0u);
}

TEST_F(SoundOutput, SoundPageReturnReopensWithTheNewSettings) {
    ASSERT_TRUE(soundOutputOpen());
    // Sound turned off: the output is closed and stays closed.
    soundOn = 0;
    soundApplySettings();
    EXPECT_FALSE(soundOutputIsOpen());
    EXPECT_FALSE(soundOutputFailed());
    EXPECT_EQ(TestAudio.closes, 1u);
    // The wave buffer changed while sound was off, then sound turned on.
    waveBufferSize = 4096;
    mixerRate = 11025;
    soundOn = 1;
    soundApplySettings();
    EXPECT_TRUE(soundOutputIsOpen());
    EXPECT_EQ(TestAudio.opens, 2u);
    EXPECT_EQ(TestAudio.askedRate, 11025u);
    for (uint32_t i = 0; i < 2047; ++i) memWrite16(Io | 0x0A0, 0);
    EXPECT_EQ(soundBlocksPushed(), 0u);
    memWrite16(Io | 0x0A0, 0);
    EXPECT_EQ(soundBlocksPushed(), 1u);
    // With the output open, Return closes it first.
    soundApplySettings();
    EXPECT_EQ(TestAudio.closes, 2u);
    EXPECT_EQ(TestAudio.opens, 3u);
    // A failed reopen keeps soundOn.
    TestAudio.refusals = 100;
    soundApplySettings();
    EXPECT_EQ(soundOn, 1u);
    EXPECT_TRUE(soundOutputFailed());
}

TEST_F(SoundOutput, TheDeviceBufferStaysBetween10MsAndOneSecond) {
    for (uint32_t ms : {0u, 5u, 50u, 100u, 200u, 1000u, 5000u}) {
        mixerBuffer = ms;
        ASSERT_TRUE(soundOutputOpen());
        EXPECT_EQ(TestAudio.askedBufferMs, ms < 10 ? 10 : ms > 1000 ? 1000 : ms) << ms;
    }
}

}  // namespace
