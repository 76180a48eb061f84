// The looping sample player: the three resampling qualities and both loop
// modes on small known samples, the volume, the rate clamps, play and stop,
// and a new block taking over where the loop turns, without a seam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/loop_player.h"

namespace {

LoopPlayerRecord P;

// A sample value as the player outputs it: volume 128 of 255 on a 16-bit scale.
int16_t out(double v) { return static_cast<int16_t>(std::lround(v * 256.0 * 128.0 / 255.0)); }

void startWith(const std::vector<int8_t>& sample, bool bidirectional, int32_t quality, uint32_t deviceRate,
               uint32_t rate) {
    loopPlayerStart(P, static_cast<uint32_t>(sample.size()), bidirectional, quality, deviceRate);
    P.followBlocks = false;  // exactly the set rate
    loopPlayerSetRate(P, rate);
    // The sample as a block that has taken over; play rewinds onto it.
    std::memcpy(P.sample, sample.data(), sample.size());
    P.silent = false;
    loopPlayerPlay(P);
}

std::vector<int16_t> render(uint32_t frames) {
    std::vector<int16_t> o(frames);
    loopPlayerRender(P, o.data(), frames);
    return o;
}

TEST(LoopPlayer, VolumeIs128Of255) {
    startWith({127, -128, 0, 1}, false, QualityNearest, 8000, 8000);
    const std::vector<int16_t> o = render(4);
    EXPECT_EQ(o[0], 16320);  // 127 x 32768 / 255 = 16319.75
    EXPECT_EQ(o[1], -16448);
    EXPECT_EQ(o[2], 0);
    EXPECT_EQ(o[3], 129);
}

TEST(LoopPlayer, NormalLoopRepeatsFromTheStart) {
    startWith({10, 20, 30, 40}, false, QualityNearest, 8000, 8000);
    const std::vector<int16_t> o = render(10);
    const double expected[] = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(o[i], out(expected[i])) << i;
}

TEST(LoopPlayer, BidirectionalLoopTurnsAtBothEnds) {
    startWith({10, 20, 30, 40}, true, QualityNearest, 8000, 8000);
    const std::vector<int16_t> o = render(13);
    const double expected[] = {10, 20, 30, 40, 30, 20, 10, 20, 30, 40, 30, 20, 10};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(o[i], out(expected[i])) << i;
}

// Half the device rate: every other output frame falls halfway between two samples.
TEST(LoopPlayer, QualitiesDifferBetweenTheSamples) {
    struct QualityCase {
        int32_t quality;
        double between01;  // samples 0 (0) and 1 (64), with silence before and 0 after
        double between12;  // samples 1 (64) and 2 (0), with neighbours 0 and -64
    };
    // Four-point (Catmull-Rom) at t = 1/2: (-a + 9b + 9c - d) / 16 for neighbours a, d.
    const QualityCase cases[] = {
        {QualityNearest, 64, 0}, {QualityLinear, 32, 32}, {QualityFourPoint, 36, 40}};
    for (const QualityCase& c : cases) {
        startWith({0, 64, 0, -64}, false, c.quality, 8000, 4000);
        const std::vector<int16_t> o = render(8);
        // On the samples every quality gives the sample itself.
        EXPECT_EQ(o[0], out(0)) << c.quality;
        EXPECT_EQ(o[2], out(64)) << c.quality;
        EXPECT_EQ(o[4], out(0)) << c.quality;
        EXPECT_EQ(o[6], out(-64)) << c.quality;
        EXPECT_EQ(o[1], out(c.between01)) << c.quality;
        EXPECT_EQ(o[3], out(c.between12)) << c.quality;
    }
}

TEST(LoopPlayer, LinearAndFourPointFollowARampExactly) {
    for (int32_t quality : {QualityLinear, QualityFourPoint}) {
        std::vector<int8_t> ramp(16);
        for (int i = 0; i < 16; ++i) ramp[i] = static_cast<int8_t>(8 * i - 64);
        startWith(ramp, false, quality, 4000, 1000);
        const std::vector<int16_t> o = render(40);
        // Four output frames per sample, inside the ramp (not across its loop back).
        for (int i = 4; i < 56 && i < 40; ++i) EXPECT_EQ(o[i], out(-64 + 2.0 * i)) << quality << " frame " << i;
    }
}

TEST(LoopPlayer, RateIsClampedToWhatItCanResample) {
    loopPlayerStart(P, 16, false, QualityNearest, 44100);
    EXPECT_EQ(P.rate, 11025u);
    loopPlayerSetRate(P, 0);
    EXPECT_EQ(P.rate, LoopPlayerMinRate);
    loopPlayerSetRate(P, 16777216);
    EXPECT_EQ(P.rate, 44100u * LoopPlayerMaxRateFactor);
    loopPlayerSetRate(P, 16400);
    EXPECT_EQ(P.rate, 16400u);
    // The clamp follows the device rate.
    loopPlayerSetDeviceRate(P, 11025);
    loopPlayerSetRate(P, 16777216);
    EXPECT_EQ(P.rate, 11025u * LoopPlayerMaxRateFactor);
}

TEST(LoopPlayer, HighestRateSkipsSixteenSamplesPerFrame) {
    std::vector<int8_t> ramp(64);
    for (int i = 0; i < 64; ++i) ramp[i] = static_cast<int8_t>(i);
    startWith(ramp, false, QualityNearest, 1000, 16777216);
    const std::vector<int16_t> o = render(4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i], out(16 * i)) << i;
}

TEST(LoopPlayer, StopSilencesAndPlayRestartsFromTheStart) {
    startWith({10, 20, 30, 40}, false, QualityNearest, 8000, 8000);
    render(3);
    loopPlayerStop(P);
    for (int16_t v : render(5)) EXPECT_EQ(v, 0);
    loopPlayerPlay(P);
    const std::vector<int16_t> o = render(2);
    EXPECT_EQ(o[0], out(10));
    EXPECT_EQ(o[1], out(20));
}

TEST(LoopPlayer, ClearSilencesAtOnce) {
    startWith({10, 20, 30, 40, 50, 60, 70, 80}, false, QualityLinear, 8000, 8000);
    render(2);
    const uint8_t block[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    loopPlayerWrite(P, block);
    loopPlayerClear(P);
    for (int16_t v : render(20)) EXPECT_EQ(v, 0);
}

TEST(LoopPlayer, ANewBlockTakesOverAtTheLoopPoint) {
    startWith({1, 2, 3, 4}, false, QualityNearest, 8000, 8000);
    render(1);
    const int8_t next[4] = {5, 6, 7, 8};
    loopPlayerWrite(P, reinterpret_cast<const uint8_t*>(next));
    const std::vector<int16_t> o = render(11);
    // The rest of the pass is the old block; then the new one, again and again.
    const double expected[] = {2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(o[i], out(expected[i])) << i;
}

// Blocks that arrive once per loop, at any point of it, make one unbroken stream.
TEST(LoopPlayer, BlocksOnePerLoopFollowWithoutASeam) {
    constexpr uint32_t Length = 64;
    for (int32_t quality : {QualityNearest, QualityLinear, QualityFourPoint}) {
        for (uint32_t offset : {0u, 1u, 17u, 63u}) {
            loopPlayerStart(P, Length, false, quality, 8000);
            P.followBlocks = false;  // exactly one sample per frame
            loopPlayerSetRate(P, 8000);
            loopPlayerPlay(P);
            // A ramp that rises by one per sample and wraps at +-64.
            std::vector<int16_t> output;
            uint32_t next = 0;
            std::vector<int16_t> chunk(Length);
            loopPlayerRender(P, chunk.data(), offset);
            output.insert(output.end(), chunk.begin(), chunk.begin() + offset);
            for (int b = 0; b < 8; ++b) {
                uint8_t block[Length];
                for (uint32_t i = 0; i < Length; ++i, ++next) block[i] = static_cast<uint8_t>((next % 128) - 64);
                loopPlayerWrite(P, block);
                loopPlayerRender(P, chunk.data(), Length);
                output.insert(output.end(), chunk.begin(), chunk.end());
            }
            // After the silent first loops the ramp goes on one step per frame
            // (the interpolating qualities ease in from the silence over two frames).
            auto ramp = [](uint32_t k) { return out(static_cast<double>(k % 128) - 64); };
            size_t first = 0;
            while (first < output.size() && output[first] != ramp(0)) ++first;
            ASSERT_LE(first, 2 * Length + 3) << "quality " << quality << " offset " << offset;
            for (size_t i = first; i < output.size(); ++i)
                ASSERT_EQ(output[i], ramp(static_cast<uint32_t>(i - first)))
                    << "quality " << quality << " offset " << offset << " frame " << i;
        }
    }
}

// Blocks of one value each (their serial number), produced a little slower or
// faster than the player consumes them; returns how many blocks were heard
// twice or not at all once the player had settled.
int blocksRepeatedOrLost(bool follow, double producerPeriodFactor) {
    constexpr uint32_t Length = 256;
    constexpr int Blocks = 1500, Settle = 200;
    loopPlayerStart(P, Length, false, QualityNearest, 8000);
    P.followBlocks = follow;
    loopPlayerSetRate(P, 8000);
    loopPlayerPlay(P);
    std::vector<int16_t> output;
    std::vector<int16_t> chunk(16);
    double nextBlockAt = 0;
    int serial = 0;
    while (serial < Blocks) {
        if (static_cast<double>(output.size()) >= nextBlockAt) {
            uint8_t block[Length];
            std::memset(block, 1 + serial % 100, Length);
            loopPlayerWrite(P, block);
            ++serial;
            nextBlockAt += Length * producerPeriodFactor;
        }
        loopPlayerRender(P, chunk.data(), 16);
        output.insert(output.end(), chunk.begin(), chunk.end());
    }
    // The serials as heard (the block value), one per run of equal frames.
    std::vector<int> heard;
    std::vector<size_t> runs;
    for (size_t i = 0; i < output.size(); ++i) {
        if (i == 0 || output[i] != output[i - 1]) {
            heard.push_back(static_cast<int>(std::lround(output[i] * 255.0 / (256.0 * 128.0))));
            runs.push_back(0);
        }
        ++runs.back();
    }
    int faults = 0;
    for (size_t r = Settle; r + 1 < heard.size(); ++r) {
        if (heard[r + 1] != heard[r] % 100 + 1) ++faults;  // a block cut
        if (runs[r] > Length * 3 / 2) ++faults;             // a block played twice
    }
    return faults;
}

TEST(LoopPlayer, FollowsBlocksALittleSlowerOrFasterThanItsRate) {
    for (double factor : {1.008, 1.003, 1.0008, 0.9992, 0.997, 0.992}) {
        EXPECT_EQ(blocksRepeatedOrLost(true, factor), 0) << factor;
        // Without following, the waiting blocks soon run out or over.
        if (std::fabs(factor - 1) > 0.002) {
            EXPECT_GT(blocksRepeatedOrLost(false, factor), 0) << factor;
        }
    }
}

TEST(LoopPlayer, BlocksWaitTheirTurnAndAFourthDropsTheOldest) {
    startWith({0, 0, 0, 0}, false, QualityNearest, 8000, 8000);
    const int8_t blocks[5][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}};
    loopPlayerWrite(P, reinterpret_cast<const uint8_t*>(blocks[0]));
    loopPlayerWrite(P, reinterpret_cast<const uint8_t*>(blocks[1]));
    std::vector<int16_t> o = render(4 + 8);
    // The current pass, then both blocks in their order, one loop each.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i], 0) << i;
    for (int i = 4; i < 8; ++i) EXPECT_EQ(o[i], out(1)) << i;
    for (int i = 8; i < 12; ++i) EXPECT_EQ(o[i], out(2)) << i;
    // With nothing waiting the last block loops on.
    for (int16_t v : render(8)) EXPECT_EQ(v, out(2));
    for (int b = 2; b < 5; ++b) loopPlayerWrite(P, reinterpret_cast<const uint8_t*>(blocks[b]));
    loopPlayerWrite(P, reinterpret_cast<const uint8_t*>(blocks[0]));
    o = render(4 * 4);
    // The rest of the pass, then the waiting blocks: 3 was dropped for the fourth.
    const double heard[] = {2, 4, 5, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(o[i], out(heard[i / 4])) << i;
}

TEST(LoopPlayer, TrimsItsRateByOnePercentAtMost) {
    loopPlayerStart(P, 64, false, QualityNearest, 8000);
    loopPlayerSetRate(P, 8000);
    const uint8_t block[64] = {};
    const uint64_t untrimmed = P.step;
    // One block changes nothing: the player starts as if it had its sound ready.
    loopPlayerWrite(P, block);
    EXPECT_EQ(P.step, untrimmed);
    for (double ready : {6.0, 0.0}) {
        P.ready = ready;
        loopPlayerWrite(P, block);
        const double trim = static_cast<double>(P.step) / static_cast<double>(untrimmed);
        EXPECT_NEAR(std::fabs(trim - 1), 0.01, 0.0001) << ready;
        EXPECT_EQ(trim > 1, ready > 1) << ready;  // much sound waiting: play faster
    }
    // Back and forth there is no loop point to follow.
    loopPlayerStart(P, 64, true, QualityNearest, 8000);
    loopPlayerSetRate(P, 8000);
    P.ready = 6;
    loopPlayerWrite(P, block);
    EXPECT_EQ(P.step, untrimmed);
}

// Out of silence the first block is heard after the same short wait, whenever
// in the silent loop it arrives: the stream starts with its sound ready.
TEST(LoopPlayer, TheFirstBlockAfterSilenceStartsWithItsSoundReady) {
    constexpr uint32_t Length = 64;
    uint8_t block[Length];
    std::memset(block, 40, Length);
    for (uint32_t arrival : {0u, 10u, 50u, 63u}) {
        loopPlayerStart(P, Length, false, QualityNearest, 8000);
        loopPlayerSetRate(P, 8000);
        loopPlayerPlay(P);
        render(arrival);
        loopPlayerWrite(P, block);
        const std::vector<int16_t> o = render(2 * Length);
        size_t first = 0;
        while (first < o.size() && o[first] == 0) ++first;
        EXPECT_GE(first, Length / 2) << arrival;
        EXPECT_LE(first, Length * 7 / 10) << arrival;
    }
}

}  // namespace
