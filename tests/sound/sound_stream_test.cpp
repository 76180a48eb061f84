// The whole unit's way to a real-time device: the volume and mute heard at
// once through a fade, the rate trimmed by at most 0.5 % from the ring's
// fill, a ring far ahead (fast-forward) dropping its oldest frames, a ring
// that runs dry falling away to silence; and the player's settings file
// keeping the mixer, the volume and the mute.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/player.h"
#include "sound/sound_output.h"
#include "sound/sound_stream.h"
#include "support/audio_device.h"
#include "support/machine.h"

namespace {

class SoundStream : public testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        testAudioStart();
        ASSERT_TRUE(soundOutputOpen());
        // The frame of silence the ring starts with.
        testAudioRender(1024);
    }
    void TearDown() override {
        soundOutputClose();
        audioDevice = nullptr;
    }
};

// frames of a square wave of +-level and period 64 into the ring.
void pushSquare(uint32_t frames, int32_t level) {
    static uint32_t phase;
    for (uint32_t i = 0; i < frames; ++i, ++phase) soundStreamPush((phase & 32) ? level : -level, (phase & 32) ? -level : level);
}

double rmsOf(const std::vector<int16_t>& v, size_t from) {
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(v.size() - from));
}

TEST_F(SoundStream, VolumeAndMuteAreHeardAtOnceThroughAFade) {
    pushSquare(8000, 8000);
    const double full = rmsOf(testAudioRender(2048), 1024);
    EXPECT_GT(full, 6000);
    soundVolume = 50;
    soundApplyVolume();
    pushSquare(4000, 8000);
    const double half = rmsOf(testAudioRender(2048), 1024);
    EXPECT_NEAR(half / full, 0.5, 0.03);
    soundMuteToggle();
    pushSquare(4000, 8000);
    const std::vector<int16_t> muted = testAudioRender(2048);
    // The first frames fade; after 5 ms there is nothing.
    EXPECT_NE(muted[0], 0);
    EXPECT_EQ(rmsOf(muted, 2 * 300), 0);
    // Muted, the sound goes on unheard: the ring does not fill up.
    for (int i = 0; i < 20; ++i) {
        pushSquare(760, 8000);
        EXPECT_EQ(rmsOf(testAudioRender(1024), 0), 0);
    }
    EXPECT_LT(soundStreamFill(), 6000u);
    soundMuteToggle();
    pushSquare(4000, 8000);
    EXPECT_NEAR(rmsOf(testAudioRender(2048), 1024) / full, 0.5, 0.03);
}

TEST_F(SoundStream, TheRateFollowsTheRingsFillByHalfAPercentAtMost) {
    // A producer ahead of the device: the resampler takes more, up to 0.5 %.
    for (int i = 0; i < 200; ++i) {
        pushSquare(800 + 200, 4000);
        testAudioRender(1024);
        ASSERT_LE(soundStreamTrim(), int32_t(StreamMaxTrimTenThousandths));
    }
    EXPECT_GT(soundStreamTrim(), 0);
    // A producer behind it: less, down to -0.5 %.
    for (int i = 0; i < 400; ++i) {
        pushSquare(700, 4000);
        testAudioRender(1024);
        ASSERT_GE(soundStreamTrim(), -int32_t(StreamMaxTrimTenThousandths));
    }
    EXPECT_LT(soundStreamTrim(), 0);
}

TEST_F(SoundStream, FarAheadTheOldestFramesAreDroppedAndDryTheSoundFallsAway) {
    pushSquare(12000, 4000);
    const uint64_t before = soundStreamDropped();
    testAudioRender(1024);
    EXPECT_GT(soundStreamDropped(), before + 8000);
    EXPECT_LT(soundStreamFill(), 2000u);
    // Dry: no step to silence, a fall.
    testAudioRender(4096);
    pushSquare(200, 8000);
    const std::vector<int16_t> out = testAudioRender(1024);
    int32_t largestStep = 0;
    for (size_t i = 2 * 260; i + 2 < out.size(); i += 2) largestStep = std::max(largestStep, std::abs(out[i + 2] - out[i]));
    EXPECT_LT(largestStep, 4000);
    EXPECT_EQ(out.back(), 0);
}

TEST(SoundSettingsFile, TheMixerVolumeAndMuteGoThroughKorvalinkIni) {
    soundPlayerDefaults();
    soundMixer = SoundMixerClassic;
    soundVolume = 35;
    soundMute = 1;
    const std::string text = playerSettingsText();
    EXPECT_NE(text.find("mixer=classic\n"), std::string::npos);
    EXPECT_NE(text.find("volume=35\n"), std::string::npos);
    EXPECT_NE(text.find("mute=on\n"), std::string::npos);
    soundPlayerDefaults();
    playerSettingsApply(text);
    EXPECT_EQ(soundMixer, uint32_t(SoundMixerClassic));
    EXPECT_EQ(soundVolume, 35u);
    EXPECT_EQ(soundMute, 1u);
    // Damaged values change nothing.
    for (const char* bad : {"volume=101\n", "volume=-5\n", "volume=\n", "volume=12345678901\n", "volume=5x\n",
                            "mixer=loud\n", "mute=yes\n"}) {
        playerSettingsApply(bad);
        EXPECT_EQ(soundVolume, 35u) << bad;
        EXPECT_EQ(soundMixer, uint32_t(SoundMixerClassic)) << bad;
        EXPECT_EQ(soundMute, 1u) << bad;
    }
    playerSettingsApply("mixer=unit\nvolume=0\nmute=off\n");
    EXPECT_EQ(soundMixer, uint32_t(SoundMixerUnit));
    EXPECT_EQ(soundVolume, 0u);
    EXPECT_EQ(soundMute, 0u);
    soundPlayerDefaults();
}

}  // namespace
