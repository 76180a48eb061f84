// The demo's tune through korvalink-run --wav --sound classic, as a user
// checks the classic loop player without a device: a 16-bit stereo PCM file
// at the mixer rate, the same on both sides, that is not silent, whose
// strongest tone is a note of the song at its pitch, with one block pushed
// per 1024 of the 224 samples a frame; and an unwritable path refused before
// the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "sound/wav_support.h"
#include "support/machine.h"

namespace {

// The song's notes (demo/sound.c): the lead, the bass roots and their octaves,
// and the arpeggio an octave up. The stream runs at the rate of timer 0's
// reload 65536 - 1254, which the output plays at 16777216 / 1253 Hz.
const int SongNotes[] = {41, 43, 45, 48, 53, 55, 57, 60, 65, 67, 69, 71, 72, 74, 76, 77,
                         79, 81, 83, 84, 86, 88};

double noteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0) * 1254.0 / 1253.0; }

// What the runner reported: "sound: N blocks of 1024 bytes pushed" and the
// demo's count of 224-sample buffers streamed (its status word at 0x03000018).
uint32_t blocksReported(const std::string& out) {
    unsigned blocks = 0;
    const size_t at = out.find("sound: ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "sound: %u blocks of 1024 bytes", &blocks) != 1) return 0;
    return blocks;
}

uint32_t buffersStreamed(const std::string& out) {
    unsigned value = 0;
    const size_t at = out.find("0x03000018=");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "0x03000018=0x%x", &value) != 1) return 0;
    return value;
}

// One run of the demo (a run takes a while in the sanitizer build), judged as
// a listener would: the file, its level second by second, the pitch of its
// strongest tone, and the pace of the blocks.
TEST(DemoTune, TheClassicMixerPlaysTheSongAtItsPitchInBlocksOf1024Samples) {
    constexpr uint32_t Frames = 600;
    const std::string wavPath = testScratchDir("demo-tune") + "/demo.wav";
    const RunnerRun run = runRunner("'" + testRomPath("demo") + "' --frames " + std::to_string(Frames) +
                                    " --peek 0x03000018 --sound classic --wav '" + wavPath + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const Wav wav = readWav(wavPath);
    EXPECT_EQ(wav.rate, 44100u);
    // 600 frames of 280896 cycles at 16777216 Hz, rendered at 44100 Hz.
    ASSERT_EQ(wav.left.size(), 600ull * 280896 * 44100 / 16777216);
    EXPECT_EQ(wav.left, wav.right);

    // Every second after the first carries the tune.
    for (size_t second = 1; second < 10; ++second) {
        double sum = 0;
        for (size_t i = second * 44100; i < (second + 1) * 44100; ++i) sum += wav.left[i] * wav.left[i];
        EXPECT_GT(std::sqrt(sum / 44100), 1000.0) << "second " << second;
    }

    double errorSum = 0;
    int windows = 0;
    for (size_t second = 1; second <= 8; ++second) {
        const double f = fftPeak(wav.left, wav.rate, second * 44100, 65536, 60, 2000);
        double nearest = 1e9;
        for (int n : SongNotes)
            if (std::fabs(f / noteFrequency(n) - 1) < std::fabs(nearest)) nearest = f / noteFrequency(n) - 1;
        // A semitone is 5.9 %; a window holds several notes, which pulls the peak a little.
        EXPECT_LT(std::fabs(nearest), 0.015) << "second " << second << ": " << f << " Hz";
        errorSum += std::fabs(nearest);
        ++windows;
    }
    EXPECT_LT(errorSum / windows, 0.006);

    // The FIFO took the demo's buffers of 224 samples, up to 32 bytes ahead,
    // plus 16 bytes of silence at its start: one block per 1024 of them.
    const uint32_t buffers = buffersStreamed(run.out), blocks = blocksReported(run.out);
    ASSERT_GT(buffers, Frames - 30);
    EXPECT_GE(blocks, buffers * 224 / 1024);
    EXPECT_LE(blocks, ((buffers + 1) * 224 + 48) / 1024);
}

TEST(RunnerWav, AnUnwritablePathIsRefusedBeforeTheRun) {
    const std::string dir = testScratchDir("runner-wav-refused");
    for (const std::string& path : {dir + "/missing/out.wav", dir}) {
        const RunnerRun r = runRunner("'" + testRomPath("demo") + "' --frames 100000 --wav '" + path + "'", true);
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_EQ(r.out.rfind("korvalink-run: cannot write the WAV file " + path, 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    // Nothing is left behind in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(RunnerWav, ARunThatFailsLaterLeavesNoFile) {
    const std::string dir = testScratchDir("runner-wav-no-cart");
    const std::string cart = dir + "/empty.gba";
    testWriteFile(cart, {});
    const RunnerRun r = runRunner("'" + cart + "' --wav '" + dir + "/out.wav'");
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.wav"));
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

}  // namespace

namespace {

// The demo through the whole unit: the lead, bass and drums on the tone,
// wave and noise channels (their flags on), the arpeggio on FIFO A at the
// left and its echo on FIFO B at the right: two different sides, both sounding.
TEST(DemoTune, TheWholeUnitPlaysTheSongOnAllSixSourcesInStereo) {
    const std::string wavPath = testScratchDir("demo-unit") + "/demo.wav";
    const RunnerRun run = runRunner("'" + testRomPath("demo") + "' --frames 300 --peek 0x04000084 --wav '" + wavPath + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    unsigned soundcntX = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + run.out.find("0x04000084=") + 11, "0x%x", &soundcntX), 1) << run.out;
    EXPECT_EQ(soundcntX & 0x8D, 0x8Du);  // master on; channels 1, 3, 4 playing
    const Wav w = readWav(wavPath);
    double product = 0, left = 0, right = 0;
    for (size_t i = atSecond(w, 1); i < atSecond(w, 4); ++i) {
        product += w.left[i] * w.right[i];
        left += w.left[i] * w.left[i];
        right += w.right[i] * w.right[i];
    }
    const double seconds = 3.0 * w.rate;
    EXPECT_GT(std::sqrt(left / seconds), 1500.0);
    EXPECT_GT(std::sqrt(right / seconds), 1000.0);
    EXPECT_LT(product / std::sqrt(left * right), 0.9);
}

}  // namespace
