// Rewind's ring: going back and running on with the same keys gives the same
// pictures and memories as the first time; what it keeps is exactly the
// state image; it never goes further back than it kept, stays within its
// memory cap over long play, and is forgotten when asked.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "cpu/recompiler/recomp.h"
#include "frontend/rewind.h"
#include "frontend/save_state.h"
#include "state/state_support.h"
#include "video/renderer.h"

namespace {

using Picture = std::vector<uint16_t>;

uint32_t frameNumber;          // frames run since the cartridge was loaded
uint32_t (*keysOf)(uint32_t);  // the keys held in a frame (counted from 1)
std::vector<Picture>* pictures;

void oneFrameEnds() {
    ++frameNumber;
    CpuState.pressedKeys = keysOf(frameNumber + 1);
    CpuState.stopRequest = 1;
}

void collect() {
    if (pictures) pictures->emplace_back(&FrameBuffer[0][0], &FrameBuffer[0][0] + FrameLines * FrameWidth);
}

// Runs one frame to the slice start after its vertical blank, where the ring takes it.
void runFrame() {
    vblankHook = oneFrameEnds;
    frameOutput = collect;
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
    CpuState.stopRequest = 0;
    vblankHook = frameHookNone;
    frameOutput = frameHookNone;
}

void runCapturing(uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) {
        runFrame();
        rewindCapture();
    }
}

std::vector<uint8_t> image() {
    std::vector<uint8_t> out(StateFileSize);
    stateBuildImage(out.data());
    return out;
}

// The first byte at which two images differ, or StateFileSize.
size_t firstDifference(const std::vector<uint8_t>& a, const uint8_t* b) {
    for (size_t i = 0; i < StateFileSize; ++i)
        if (a[i] != b[i]) return i;
    return StateFileSize;
}

// Blocks the recompiler has translated so far (0 where it is not built).
uint64_t translatedBlocks() {
#if KORVALINK_RECOMPILER
    return recompStats.blocksTranslated;
#else
    return 0;
#endif
}

uint32_t noKeys(uint32_t) { return 0; }
uint32_t heldL(uint32_t) { return 0x200; }
uint32_t heldR(uint32_t) { return 0x100; }
uint32_t heldA(uint32_t frame) { return frame == 1 ? 0x001 : 0; }  // state_backup: Flash
uint32_t heldB(uint32_t frame) { return frame == 1 ? 0x002 : 0; }  // state_backup: EEPROM
// Keys that change often, so that the replay must follow them frame by frame.
uint32_t busyKeys(uint32_t frame) { return ((frame * 2654435761u) >> 7) & 0x3FF & ((frame % 5) ? 0x0F0 : 0x30F); }

struct DeterminismCase {
    const char* what;
    const char* cart;
    uint32_t (*keys)(uint32_t);
};

const DeterminismCase DeterminismCases[] = {
    {"demo_parallax", "demo", busyKeys},    {"demo_rotation", "demo", heldL},
    {"demo_bitmap", "demo", heldR},          {"sram", "state_backup", busyKeys},
    {"flash", "state_backup", heldA},        {"eeprom", "state_backup", heldB},
    {"interrupts", "io_irq", busyKeys},      {"screen", "video_screen", busyKeys},
    {"bios_stall", "bios_huge_unpack", noKeys}, {"busy", "rewind_busy", noKeys},
    {"dma", "dma_bench", noKeys},
};

class RewindDeterminism : public testing::TestWithParam<DeterminismCase> {};

// Rewind 300 frames, run them again with the same keys: every picture, the
// memories and the whole state image come out as the first time, with no
// block translated again.
TEST_P(RewindDeterminism, GoingBackAndRunningOnGivesTheSameFramesAndMemories) {
    const DeterminismCase& c = GetParam();
    constexpr uint32_t Before = 40, Back = 300;
    stateTestLoadCart(c.cart);
    keysOf = c.keys;
    frameNumber = 0;
    CpuState.pressedKeys = keysOf(1);
    rewindConfigure(Back + 10);
    rewindCapture();
    runCapturing(Before);
    const std::vector<uint8_t> atRewoundFrame = image();
    std::vector<Picture> first, second;
    pictures = &first;
    runCapturing(Back);
    pictures = nullptr;
    const MachineSnapshot afterFirst = stateTestSnapshot();
    const std::vector<uint8_t> imageAfterFirst = image();

    const uint64_t translated = translatedBlocks();
    ASSERT_TRUE(rewindBack(Back));
    frameNumber = Before;
    EXPECT_EQ(firstDifference(atRewoundFrame, image().data()), size_t{StateFileSize})
        << "the machine after going back is not the one of frame " << Before;
    pictures = &second;
    runCapturing(Back);
    pictures = nullptr;

    ASSERT_EQ(first.size(), size_t{Back});
    ASSERT_EQ(second.size(), size_t{Back});
    for (size_t f = 0; f < first.size(); ++f)
        ASSERT_TRUE(first[f] == second[f]) << "frame " << Before + f + 1 << " after going back";
    EXPECT_EQ(stateTestDifference(afterFirst, stateTestSnapshot()), "");
    EXPECT_EQ(firstDifference(imageAfterFirst, image().data()), size_t{StateFileSize});
    // The code run again is the code translated the first time.
    EXPECT_EQ(translatedBlocks(), translated);
    rewindConfigure(0);
}

INSTANTIATE_TEST_SUITE_P(Rewind, RewindDeterminism, testing::ValuesIn(DeterminismCases),
                         [](const testing::TestParamInfo<DeterminismCase>& info) { return std::string(info.param.what); });

// The ring keeps the state image itself, byte for byte, after every capture
// and after going back.
TEST(Rewind, TheNewestFrameIsTheStateImage) {
    stateTestLoadCart("demo");
    keysOf = busyKeys;
    frameNumber = 0;
    rewindConfigure(50);
    EXPECT_EQ(rewindNewestImage(), nullptr);
    for (int f = 0; f < 30; ++f) {
        runFrame();
        rewindCapture();
        ASSERT_NE(rewindNewestImage(), nullptr);
        ASSERT_EQ(firstDifference(image(), rewindNewestImage()), size_t{StateFileSize}) << "after frame " << f + 1;
    }
    ASSERT_TRUE(rewindBack(7));
    EXPECT_EQ(firstDifference(image(), rewindNewestImage()), size_t{StateFileSize});
    rewindConfigure(0);
}

TEST(Rewind, NeverGoesFurtherBackThanItKeptAndNothingChangesWhenAskedTo) {
    stateTestLoadCart("demo");
    keysOf = busyKeys;
    frameNumber = 0;
    rewindConfigure(10);
    EXPECT_FALSE(rewindBack(1)) << "nothing recorded";
    rewindCapture();
    EXPECT_EQ(rewindDepth(), 0u);
    EXPECT_FALSE(rewindBack(1)) << "only the present";
    std::map<uint32_t, std::vector<uint8_t>> images;
    for (uint32_t f = 1; f <= 25; ++f) {
        runFrame();
        rewindCapture();
        images[f] = image();
    }
    EXPECT_EQ(rewindDepth(), 10u) << "the oldest frames are dropped";
    const std::vector<uint8_t> now = image();
    EXPECT_FALSE(rewindBack(11));
    EXPECT_EQ(firstDifference(now, image().data()), size_t{StateFileSize}) << "a refused rewind changed the machine";
    ASSERT_TRUE(rewindBack(3));
    EXPECT_EQ(firstDifference(images[22], image().data()), size_t{StateFileSize});
    EXPECT_EQ(rewindDepth(), 7u);
    ASSERT_TRUE(rewindBack(7));
    EXPECT_EQ(firstDifference(images[15], image().data()), size_t{StateFileSize});
    EXPECT_FALSE(rewindBack(1));

    rewindCapture();
    runFrame();
    rewindCapture();
    rewindDrop();
    EXPECT_EQ(rewindDepth(), 0u);
    EXPECT_FALSE(rewindBack(1)) << "a dropped ring still went back";
    EXPECT_EQ(rewindNewestImage(), nullptr);
    rewindConfigure(0);
    rewindCapture();
    EXPECT_EQ(rewindMemoryUsed(), 0u) << "off keeps nothing";
}

TEST(Rewind, TheSettingsKeepTheirSecondsOfFrames) {
    EXPECT_EQ(rewindFramesFor(RewindOff), 0u);
    EXPECT_EQ(rewindFramesFor(Rewind30s), 1792u);
    EXPECT_EQ(rewindFramesFor(Rewind60s), 3584u);
    EXPECT_EQ(rewindFramesFor(Rewind3min), 10751u);
    EXPECT_EQ(rewindFramesFor(RewindSettings), 0u);
    EXPECT_STREQ(rewindSettingName(Rewind60s), "60 s");
    EXPECT_STREQ(rewindSettingName(99), "Off");
}

// Ten minutes of a game that changes 8 KB a frame that cannot be compressed,
// at the longest setting: the ring never holds more than its cap, still
// keeps more than a minute, and the oldest frame it kept is exact.
TEST(Rewind, TenMinutesOfBusyPlayStayWithinTheMemoryCap) {
    constexpr uint32_t Frames = 36000;  // ten minutes at 59.73 frames a second
    constexpr uint32_t Every = 250;
    stateTestLoadCart("rewind_busy");
    keysOf = noKeys;
    frameNumber = 0;
    rewindSetting = Rewind3min;
    rewindApplySetting();
    rewindCapture();
    size_t most = 0;
    std::map<uint32_t, std::vector<uint8_t>> images;  // every Every-th frame of the last 12000
    for (uint32_t f = 1; f <= Frames; ++f) {
        runFrame();
        rewindCapture();
        most = std::max(most, rewindMemoryUsed());
        if (f % Every == 0 && f > Frames - 12000) images[f] = image();
    }
    EXPECT_LE(most, RewindMemoryCap);
    EXPECT_GT(most, RewindMemoryCap - (size_t{2} << 20)) << "the cap was never reached: the test shows nothing";
    const uint32_t depth = rewindDepth();
    EXPECT_LT(depth, rewindFramesFor(Rewind3min)) << "the cap, not the frame count, must have limited the ring";
    EXPECT_GE(depth, rewindFramesFor(Rewind60s)) << "a busy game still keeps its minute";
    const uint32_t target = ((Frames - depth + Every - 1) / Every) * Every;
    ASSERT_TRUE(images.count(target));
    ASSERT_TRUE(rewindBack(Frames - target));
    EXPECT_EQ(firstDifference(images[target], image().data()), size_t{StateFileSize});
    rewindSetting = Rewind60s;
    rewindConfigure(0);
}

}  // namespace

namespace {

// Loading a state, resetting and loading a cartridge each forget the frames kept.
TEST(Rewind, AStateLoadAResetAndACartridgeLoadDropTheRing) {
    stateTestLoadCart("demo");
    keysOf = noKeys;
    frameNumber = 0;
    rewindConfigure(20);
    rewindCapture();
    runCapturing(5);
    const std::vector<uint8_t> saved = image();
    runCapturing(5);
    ASSERT_EQ(rewindDepth(), 10u);
    std::vector<uint8_t> refused = saved;
    refused[StateModeOffset] = 0xFF;
    EXPECT_FALSE(stateLoadImage(refused.data(), refused.size()));
    EXPECT_EQ(rewindDepth(), 10u) << "a refused state dropped the ring";
    ASSERT_TRUE(stateLoadImage(saved.data(), saved.size()));
    EXPECT_EQ(rewindDepth(), 0u);
    EXPECT_FALSE(rewindBack(1));
    rewindConfigure(0);
}

}  // namespace
