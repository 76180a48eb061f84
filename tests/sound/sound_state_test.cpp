// The sound unit in a state file: a state saved mid-tune goes on with the
// same sound when loaded (channels, sequencer, FIFOs and all), a damaged
// sound section is refused, and a state without the section (an older file)
// loads with the channels silent until the game plays again.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/save_state.h"
#include "sound/sound_state.h"
#include "sound/wav_support.h"
#include "support/machine.h"

namespace {

// Normalised correlation of a from first with b from first + shift, count samples.
double correlation(const std::vector<double>& a, const std::vector<double>& b, size_t first, size_t shift, size_t count) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = first; i < first + count; ++i) {
        ab += a[i] * b[i + shift];
        aa += a[i] * a[i];
        bb += b[i + shift] * b[i + shift];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(SoundState, AStateSavedMidTuneGoesOnWithTheSameSound) {
    const std::string dir = testScratchDir("sound-state");
    const std::string demo = "'" + testRomPath("demo") + "'";
    ASSERT_EQ(runRunner(demo + " --frames 120 --save-state '" + dir + "/mid.sv0@60' --wav '" + dir + "/whole.wav'").status, 0);
    ASSERT_EQ(runRunner(demo + " --frames 60 --load-state '" + dir + "/mid.sv0' --wav '" + dir + "/after.wav'").status, 0);
    const Wav whole = readWav(dir + "/whole.wav"), after = readWav(dir + "/after.wav");
    ASSERT_GT(after.left.size(), atSecond(after, 0.95));
    // 60 frames are 44301 samples at 44100 Hz; the runs' frame clocks may
    // differ by part of a frame. After a settling tenth of a second the
    // loaded run sounds as the whole one did.
    const size_t first = atSecond(after, 0.1), count = atSecond(after, 0.8);
    double best = -1;
    size_t shift = 0;
    for (size_t s = 44301 - 740; s <= 44301 + 740; ++s) {
        const double c = correlation(after.left, whole.left, first, s, atSecond(after, 0.05));
        if (c > best) best = c, shift = s;
    }
    EXPECT_GT(correlation(after.left, whole.left, first, shift, count), 0.98) << shift;
    EXPECT_GT(correlation(after.right, whole.right, first, shift, count), 0.98) << shift;

    // Without its sound section the file still loads, and the game's next notes are heard.
    std::vector<uint8_t> image = testReadFile(dir + "/mid.sv0");
    ASSERT_EQ(image.size(), size_t{StateFileSize});
    ASSERT_EQ(std::string(image.begin() + SoundStateOffset, image.begin() + SoundStateOffset + 4), "SND1");
    image[SoundStateOffset] = 0;
    testWriteFile(dir + "/old.sv0", image);
    ASSERT_EQ(runRunner(demo + " --frames 60 --load-state '" + dir + "/old.sv0' --wav '" + dir + "/old.wav'").status, 0);
    const Wav old = readWav(dir + "/old.wav");
    EXPECT_GT(rms(old.left, atSecond(old, 0.5), atSecond(old, 0.4)), 1000);

    // A section whose FIFO count lies outside the FIFO is refused.
    image[SoundStateOffset] = 'S';
    for (size_t i = SoundStateOffset + 4; i < SoundStateOffset + SoundStateSize; ++i) image[i] = 0xFF;
    testWriteFile(dir + "/bad.sv0", image);
    const RunnerRun bad = runRunner(demo + " --frames 1 --load-state '" + dir + "/bad.sv0'", true);
    EXPECT_EQ(bad.status, 4) << bad.out;
    EXPECT_NE(bad.out.find("sound unit section"), std::string::npos) << bad.out;
}

}  // namespace
