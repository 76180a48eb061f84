// The whole sound unit as a listener hears it: our own cartridges, one
// behaviour each, run through korvalink-run --wav and judged from the file:
// pitches against the channels' formulas, duties, envelope steps, the sweep
// and its overflow, the length counter, the noise's 7-bit period, wave RAM's
// banks, FIFO A left and B right, the timers' prescaler and count-up, the
// master enable and the bias; and a cartridge that abuses the unit runs to
// its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "sound/wav_support.h"
#include "support/machine.h"

namespace {

constexpr double FrameSeconds = 280896.0 / 16777216.0;

void expectPitch(double measured, double wanted, const char* what) {
    EXPECT_NEAR(measured / wanted, 1.0, 0.005) << what << ": " << measured << " Hz, wanted " << wanted;
}

// The word at address in the runner's --peek output.
uint32_t peeked(const std::string& out, uint32_t address) {
    char key[32];
    std::snprintf(key, sizeof key, "0x%08x=", address);
    const size_t at = out.find(key);
    unsigned value = 0;
    if (at == std::string::npos || std::sscanf(out.c_str() + at + 11, "0x%x", &value) != 1) ADD_FAILURE() << key;
    return value;
}

// A run with --peek of the result words and --wav; the file read afterwards.
struct CartRun {
    RunnerRun run;
    Wav wav;
};
CartRun runWithResults(const std::string& rom, uint32_t frames) {
    const std::string path = testScratchDir("sound-" + rom) + "/out.wav";
    CartRun r;
    r.run = runRunner("'" + testRomPath(rom) + "' --frames " + std::to_string(frames) + " --peek 0x03000000:3 --wav '" +
                      path + "'");
    EXPECT_EQ(r.run.status, 0) << r.run.out;
    r.wav = readWav(path);
    return r;
}

TEST(SoundCart, TheToneChannelsPlayTheirRatesOnTheirSides) {
    const Wav w = runCartridgeWav("snd_tone_pitch", 40);
    ASSERT_GT(w.left.size(), atSecond(w, 0.6));
    const size_t first = atSecond(w, 0.15), count = atSecond(w, 0.4);
    expectPitch(crossingFrequency(w.left, w.rate, first, count), 131072.0 / (2048 - 1750), "channel 1, left");
    expectPitch(crossingFrequency(w.right, w.rate, first, count), 131072.0 / (2048 - 1899), "channel 2, right");
    // Each side hears its own channel only.
    expectPitch(fftPeak(w.left, w.rate, first, 8192, 100, 4000), 131072.0 / 298, "left's strongest tone");
    expectPitch(fftPeak(w.right, w.rate, first, 8192, 100, 4000), 131072.0 / 149, "right's strongest tone");
}

TEST(SoundCart, TheFourDutiesAreHighForAnEighthAQuarterHalfAndThreeQuarters) {
    const Wav w = runCartridgeWav("snd_duty", 125);
    const double wanted[4] = {0.125, 0.25, 0.5, 0.75};
    for (int duty = 0; duty < 4; ++duty) {
        const size_t first = atSecond(w, (30 * duty + 6) * FrameSeconds);
        const size_t count = atSecond(w, 20 * FrameSeconds);
        EXPECT_NEAR(highShare(w.left, first, count), wanted[duty], 0.01) << "duty " << duty;
        expectPitch(crossingFrequency(w.left, w.rate, first, count), 128, "channel 2");
    }
}

TEST(SoundCart, TheEnvelopeFallsOneStepEveryTwoSixtyFourthsOfASecond) {
    const Wav w = runCartridgeWav("snd_envelope", 45);
    const size_t start = soundStart(w.left, 0, 1000), end = soundEnd(w.left, start, 300);
    ASSERT_LT(start, w.left.size());
    // Fifteen steps of 31.25 ms, the first after 15.6 to 31.25 ms.
    const double seconds = static_cast<double>(end - start) / w.rate;
    EXPECT_GT(seconds, 14 * 0.03125 + 0.0156 - 0.004) << seconds;
    EXPECT_LT(seconds, 15 * 0.03125 + 0.004) << seconds;
    // Half a step before each of the last steps the level is that many steps.
    const double full = peakToPeak(w.left, start + 200, 600);
    for (int k = 1; k <= 5; ++k) {
        const size_t at = end - atSecond(w, k * 0.03125 - 0.015);
        EXPECT_NEAR(peakToPeak(w.left, at - 43, 86) / full * 15, k, 0.4) << k << " steps before the end";
    }
}

TEST(SoundCart, TheSweepRaisesTheRateStepByStepUntilItOverflows) {
    const Wav w = runCartridgeWav("snd_sweep", 45, "--peek 0x03000004");
    const size_t start = soundStart(w.left, 0, 1000), end = soundEnd(w.left, start, 1000);
    ASSERT_LT(start, w.left.size());
    // Steps every 7/128 s, the first after 6 to 7 of them: rates 1024, 1280, 1600.
    const double rates[3] = {1024, 1280, 1600};
    for (int step = 0; step < 3; ++step) {
        const size_t first = start + atSecond(w, 0.0547 * step + 0.012);
        expectPitch(crossingFrequency(w.left, w.rate, first, atSecond(w, 0.03)), 131072 / (2048 - rates[step]),
                    "sweep step");
    }
    // The step to 2000 finds its next (2500) above 2047: the channel stops.
    const double seconds = static_cast<double>(end - start) / w.rate;
    EXPECT_GT(seconds, 2 * 0.0547 + 6.0 / 128 - 0.004) << seconds;
    EXPECT_LT(seconds, 3 * 0.0547 + 0.004) << seconds;
}

TEST(SoundCart, TheLengthCounterStopsTheChannelAndClearsItsFlag) {
    const CartRun r = runWithResults("snd_length", 45);
    const RunnerRun& run = r.run;
    EXPECT_EQ(peeked(run.out, 0x03000004), 0x82u);
    EXPECT_EQ(peeked(run.out, 0x03000008), 0x80u);
    const Wav& w = r.wav;
    const size_t start = soundStart(w.left, 0, 1000), end = soundEnd(w.left, start, 1000);
    // (64 - 32) / 256 s, the first length clock within 1/256 s of the start.
    EXPECT_NEAR(static_cast<double>(end - start) / w.rate, 0.125 - 0.002, 0.004);
}

// Normalised autocorrelation of the window at lag samples.
double autocorrelation(const std::vector<double>& s, size_t first, size_t count, size_t lag) {
    double mean = 0;
    for (size_t i = first; i < first + count; ++i) mean += s[i];
    mean /= static_cast<double>(count);
    double product = 0, power = 0;
    for (size_t i = first; i < first + count; ++i) {
        product += (s[i] - mean) * (s[i + lag] - mean);
        power += (s[i] - mean) * (s[i] - mean);
    }
    return product / power;
}

TEST(SoundCart, SevenBitNoiseRepeatsEvery127StepsAndFifteenBitNoiseDoesNot) {
    const Wav w = runCartridgeWav("snd_noise", 62);
    // A step every 1024 cycles: 127 steps are 341.8 samples at 44100 Hz.
    const size_t lag = 342;
    EXPECT_GT(autocorrelation(w.left, atSecond(w, 0.1), atSecond(w, 0.3), lag), 0.9);
    EXPECT_LT(autocorrelation(w.left, atSecond(w, 0.1), atSecond(w, 0.3), lag / 2), 0.3);
    EXPECT_LT(std::fabs(autocorrelation(w.left, atSecond(w, 0.6), atSecond(w, 0.3), lag)), 0.2);
    EXPECT_GT(rms(w.left, atSecond(w, 0.6), atSecond(w, 0.3)), 1000);
}

TEST(SoundCart, TheWaveChannelPlaysEitherBankOrBothAndTheCpuSeesTheOther) {
    const CartRun r = runWithResults("snd_wave", 95);
    const RunnerRun& run = r.run;
    EXPECT_EQ(peeked(run.out, 0x03000004), 0x0000u);  // bank 1's third halfword
    EXPECT_EQ(peeked(run.out, 0x03000008), 0xFFFFu);  // bank 0's
    const Wav& w = r.wav;
    const double sampleRate = 2097152.0 / (2048 - 1792);
    const size_t count = atSecond(w, 0.3);
    expectPitch(crossingFrequency(w.left, w.rate, atSecond(w, 0.1), count), sampleRate / 32, "bank 0");
    expectPitch(crossingFrequency(w.left, w.rate, atSecond(w, 30 * FrameSeconds + 0.1), count), sampleRate / 16,
                "bank 1");
    // Both banks: one cycle then two in every 64 samples, three rises per 64.
    expectPitch(crossingFrequency(w.left, w.rate, atSecond(w, 60 * FrameSeconds + 0.1), count),
                3 * sampleRate / 64, "both banks");
}

TEST(SoundCart, FifoAIsOnTheLeftAndFifoBOnTheRight) {
    const Wav w = runCartridgeWav("snd_fifo_stereo", 40);
    const size_t first = atSecond(w, 0.15), count = atSecond(w, 0.4);
    expectPitch(crossingFrequency(w.left, w.rate, first, count), 16384.0 / 32, "FIFO A, left");
    expectPitch(crossingFrequency(w.right, w.rate, first, count), 16384.0 / 20, "FIFO B, right");
    expectPitch(fftPeak(w.left, w.rate, first, 8192, 100, 4000), 512, "left's strongest tone");
    expectPitch(fftPeak(w.right, w.rate, first, 8192, 100, 4000), 819.2, "right's strongest tone");
}

TEST(SoundCart, ThePrescalerAndCountUpPaceTheFifos) {
    const Wav w = runCartridgeWav("snd_prescaler", 40);
    const size_t first = atSecond(w, 0.15), count = atSecond(w, 0.4);
    // 16777216 / 64 / 32 = 8192 samples a second over 16; B at half that over 8.
    expectPitch(crossingFrequency(w.left, w.rate, first, count), 512, "FIFO A at prescaler 64");
    expectPitch(crossingFrequency(w.right, w.rate, first, count), 512, "FIFO B counting timer 0");
}

TEST(SoundCart, TheMasterEnableOffSilencesEverythingAndClearsTheRegisters) {
    const CartRun r = runWithResults("snd_master_off", 70);
    const RunnerRun& run = r.run;
    EXPECT_EQ(peeked(run.out, 0x03000000), 0x600DC0DEu);
    EXPECT_EQ(peeked(run.out, 0x03000004), 0u);
    EXPECT_EQ(peeked(run.out, 0x03000008), 0u);
    const Wav& w = r.wav;
    EXPECT_GT(rms(w.left, atSecond(w, 0.1), atSecond(w, 0.3)), 3000);
    // Off from frame 30 (0.5 s); later writes and a restart change nothing:
    // no window of the rest swings (the step to the bias fades slowly away).
    const size_t off = atSecond(w, 31 * FrameSeconds + 0.03);
    EXPECT_EQ(soundEnd(w.left, off, 100), off);
    EXPECT_EQ(soundEnd(w.right, off, 100), off);
}

TEST(SoundCart, ABiasOfZeroCutsTheWavesLowerHalf) {
    const Wav w = runCartridgeWav("snd_bias", 62);
    // A period each, once the output has settled from the change.
    const size_t count = atSecond(w, 0.3), period = atSecond(w, 1.0 / 256);
    const double centred = peakToPeak(w.left, atSecond(w, 0.45), period);
    const double cut = peakToPeak(w.left, atSecond(w, 30 * FrameSeconds + 0.45), period);
    EXPECT_NEAR(cut / centred, 0.5, 0.05) << centred << " then " << cut;
    expectPitch(crossingFrequency(w.left, w.rate, atSecond(w, 30 * FrameSeconds + 0.15), count), 256, "cut wave");
}

TEST(SoundCart, AGameAbusingTheUnitRunsToItsEndWithBoundedSound) {
    const CartRun r = runWithResults("snd_abuse", 60);
    const RunnerRun& run = r.run;
    // Its loop went on at every line of every frame.
    EXPECT_GT(peeked(run.out, 0x03000004), 59u * 228);
    EXPECT_EQ(r.wav.left.size(), 60ull * 280896 * 44100 / 16777216);
}

}  // namespace
