// The scanline clock: the event sequence, DISPSTAT and VCOUNT as a program
// sees them, the interrupts, frame skipping, the keys and the speed measurement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/frame_hooks.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "bus/scanline.h"
#include "platform/clock.h"
#include "support/machine.h"
#include "video/renderer.h"

namespace {

CpuStateRecord& S = CpuState;

std::vector<int> renderedLines;
std::vector<std::string> events;
int framesOutput;
int statusLines;

void recordRender() { renderedLines.push_back(static_cast<int>(lineDest - FrameBuffer[0]) / FrameWidth - 1); }
void recordFrameOutput() {
    ++framesOutput;
    events.push_back("frame");
}
void recordStatusLine() { ++statusLines; }

class ScanlineClock : public testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        renderedLines.clear();
        events.clear();
        framesOutput = 0;
        statusLines = 0;
        renderLine = recordRender;
        frameOutput = recordFrameOutput;
        drawStatusLine = recordStatusLine;
        S.frameSkip = 0;
        showFps = 0;
        framesDrawn = 0;
        fpsFrameCount = 0;
    }
    void TearDown() override {
        renderLine = renderMode0Plain;
        frameOutput = frameHookNone;
        drawStatusLine = frameHookNone;
    }

    // Lets the pending period run out, as the slice end does, and handles one event.
    int64_t step() {
        const int64_t cycles = S.lineCycles;
        S.lineCycles = 0;
        scanlineEvent();
        return cycles;
    }
    int64_t steps(int count) {
        int64_t cycles = 0;
        for (int i = 0; i < count; ++i) cycles += step();
        return cycles;
    }
    uint32_t dispstat() const { return ioImageRead16(0x004); }
    uint32_t vcount() const { return ioImageRead16(0x006); }
};

TEST_F(ScanlineClock, TheFirstEventsOfLineZero) {
    EXPECT_EQ(S.lineCycles, 960);
    step();
    EXPECT_EQ(dispstat() & 3, 2u);
    EXPECT_EQ(vcount(), 0u);
    EXPECT_EQ(S.lineCycles, 272);
    ASSERT_EQ(renderedLines.size(), 1u);
    EXPECT_EQ(renderedLines[0], 0);
    step();
    EXPECT_EQ(dispstat() & 3, 0u);
    EXPECT_EQ(vcount(), 1u);
    EXPECT_EQ(S.lineCycles, 960);
}

TEST_F(ScanlineClock, AFrameAsAPollingProgramSeesIt) {
    int64_t cycles = 0;
    for (uint32_t line = 0; line < 228; ++line) {
        // Drawing period of the line.
        EXPECT_EQ(vcount(), line);
        EXPECT_EQ(S.IoShadow[Shadow::VCOUNT], line);
        EXPECT_EQ(dispstat() & 3, line >= 160 ? 1u : 0u) << "line " << line;
        EXPECT_EQ(S.lineCycles, 960);
        cycles += step();
        // Its horizontal blank.
        EXPECT_EQ(vcount(), line);
        EXPECT_EQ(dispstat() & 3, line >= 160 ? 3u : 2u) << "line " << line;
        EXPECT_EQ(S.lineCycles, 272);
        cycles += step();
    }
    EXPECT_EQ(cycles, 280896);
    EXPECT_EQ(vcount(), 0u);
    EXPECT_EQ(dispstat() & 3, 0u);
    ASSERT_EQ(renderedLines.size(), 160u);
    for (int i = 0; i < 160; ++i) EXPECT_EQ(renderedLines[i], i);
    EXPECT_EQ(framesOutput, 1);
}

TEST_F(ScanlineClock, BlankingInterruptsOnlyWhenEnabled) {
    ioWrite16(0x004, 0x0018);  // VBlank and HBlank interrupts
    int hblanks = 0;
    int vblanks = 0;
    for (int i = 0; i < 456; ++i) {
        step();
        if (S.regIF & 2) ++hblanks;
        if (S.regIF & 1) {
            ++vblanks;
            EXPECT_EQ(vcount(), 160u);
        }
        ioWrite16(0x202, 0xFFFF);
    }
    EXPECT_EQ(hblanks, 228);  // vertical-blank lines too
    EXPECT_EQ(vblanks, 1);

    testMachineStart();
    steps(456);
    EXPECT_EQ(S.regIF, 0u);
}

TEST_F(ScanlineClock, VCountMatchHoldsForTheWholeLine) {
    ioWrite16(0x004, (100 << 8) | 0x20);
    int raised = 0;
    for (int i = 0; i < 456; ++i) {
        step();
        if (S.regIF & 4) {
            ++raised;
            EXPECT_EQ(vcount(), 100u);
            ioWrite16(0x202, 4);
        }
        EXPECT_EQ((dispstat() & 4) != 0, vcount() == 100) << "line " << vcount();
    }
    // Raised when the line begins; the horizontal blank of the line does not raise it again.
    EXPECT_EQ(raised, 1);
    // Line 0 matches as it begins, after line 227.
    ioWrite16(0x004, 0x0020);
    for (int i = 0; i < 456 && !(S.regIF & 4); ++i) step();
    EXPECT_EQ(vcount(), 0u);
}

TEST_F(ScanlineClock, TheStartOfTheVerticalBlankInOrder) {
    // A VBlank DMA copies KEYINPUT, IF and DISPSTAT to EWRAM as they are when it runs.
    ioWrite16(0x004, 0x0008);
    ioWrite16(0x200, 0x0001);
    const uint32_t copies[3] = {0x04000130, 0x04000202, 0x04000004};
    for (int n = 0; n < 3; ++n) {
        const uint32_t base = 0x0B0 + 12 * n;
        memWrite32(0x04000000 + base, copies[n]);
        memWrite32(0x04000004 + base, 0x02000000 + 2 * n);
        ioWrite16(base + 8, 1);
        ioWrite16(base + 10, 0x9100);  // enabled, VBlank, fixed source
    }
    S.pressedKeys = 0x0009;  // A and START
    steps(319);  // up to the horizontal blank of line 159
    EXPECT_EQ(memRead16(0x02000000), 0u);
    frameOutput = [] {
        events.push_back("frame");
        EXPECT_EQ(memRead16(0x02000000), 0x03F6u);  // keys sampled before the DMA
        EXPECT_EQ(memRead16(0x02000002) & 1, 1u);   // VBlank interrupt raised before the DMA
        EXPECT_EQ(memRead16(0x02000004) & 3, 1u);   // VBlank flag set, HBlank flag clear
    };
    step();
    EXPECT_EQ(events, std::vector<std::string>{"frame"});
    EXPECT_EQ(S.IoShadow[Shadow::KEYINPUT], 0x03F6u);
    EXPECT_EQ(vcount(), 160u);
}

TEST_F(ScanlineClock, TheStartOfAHorizontalBlankInOrder) {
    // HBlank DMA copies DISPSTAT and IF to EWRAM as they are when it runs.
    ioWrite16(0x004, 0x0010);
    const uint32_t copies[2] = {0x04000004, 0x04000202};
    for (int n = 0; n < 2; ++n) {
        const uint32_t base = 0x0B0 + 12 * n;
        memWrite32(0x04000000 + base, copies[n]);
        memWrite32(0x04000004 + base, 0x02000000 + 2 * n);
        ioWrite16(base + 8, 1);
        ioWrite16(base + 10, 0xA100);  // enabled, HBlank, fixed source
    }
    memWrite16(0x02000000, 0xFFFF);
    renderLine = [] {
        events.push_back("render");
        EXPECT_EQ(memRead16(0x02000000), 0xFFFFu);  // the line is drawn before its HBlank DMA
        EXPECT_EQ(ioImageRead16(0x004) & 2, 0u);     // and before the HBlank flag is set
    };
    step();
    EXPECT_EQ(events, std::vector<std::string>{"render"});
    EXPECT_EQ(memRead16(0x02000000) & 0x12, 0x12u);  // HBlank flag set before the DMA
    EXPECT_EQ(memRead16(0x02000002) & 2, 0u);        // the HBlank interrupt comes after it
    EXPECT_EQ(S.regIF & 2, 2u);
}

TEST_F(ScanlineClock, FrameSkippingDrawsOneFrameInNPlusOne) {
    struct SkipCase {
        uint32_t frameSkip;
        std::vector<int> drawnFrames;
    };
    const SkipCase cases[] = {{0, {1, 2, 3, 4, 5, 6}}, {1, {2, 4, 6}}, {2, {3, 6}}, {5, {6}}};
    for (const SkipCase& c : cases) {
        SetUp();
        S.frameSkip = c.frameSkip;
        std::vector<int> drawn;
        for (int frame = 1; frame <= 6; ++frame) {
            renderedLines.clear();
            const int before = framesOutput;
            steps(456);
            if (framesOutput != before) {
                drawn.push_back(frame);
                EXPECT_EQ(renderedLines.size(), 160u) << "frame " << frame;
            } else {
                EXPECT_TRUE(renderedLines.empty()) << "frame " << frame;
            }
        }
        EXPECT_EQ(drawn, c.drawnFrames) << "frameSkip " << c.frameSkip;
        EXPECT_EQ(framesDrawn, c.drawnFrames.size());
    }
}

TEST_F(ScanlineClock, KeysAreSampledAtTheVerticalBlank) {
    S.pressedKeys = 0x0001;
    steps(100);
    EXPECT_EQ(ioImageRead16(0x130), 0x03FF);  // not yet seen
    steps(220);
    EXPECT_EQ(ioImageRead16(0x130), 0x03FE);
    S.pressedKeys = 0x0002;  // pressed and released between two vertical blanks
    steps(200);
    S.pressedKeys = 0;
    steps(256);
    EXPECT_EQ(ioImageRead16(0x130), 0x03FF);
}

TEST_F(ScanlineClock, KeypadInterrupt) {
    struct KeypadCase {
        uint32_t keycnt, pressed;
        bool raised;
    };
    const KeypadCase cases[] = {
        {0xC003, 0x0003, true},   // AND mode: A and B
        {0xC003, 0x000B, false},  // AND mode: A, B and START
        {0xC003, 0x0001, false},  // AND mode: A alone
        {0x4003, 0x0002, true},   // OR mode: B alone
        {0x4003, 0x0008, false},  // OR mode: START is not selected
        {0x0003, 0x0003, false},  // interrupt disabled
    };
    for (const KeypadCase& c : cases) {
        SetUp();
        ioWrite16(0x132, c.keycnt);
        S.pressedKeys = c.pressed;
        steps(320);
        EXPECT_EQ((S.regIF & 0x1000) != 0, c.raised) << std::hex << c.keycnt << " " << c.pressed;
    }
}

TEST_F(ScanlineClock, HBlankDmaRunsInVisibleLinesOnly) {
    // Repeating HBlank DMA, destination increment-and-reload: one halfword per line.
    for (uint32_t i = 0; i < 0x200; ++i) memWrite16(0x02000000 + 2 * i, i);
    memWrite32(0x040000D4, 0x02000000);
    memWrite32(0x040000D8, 0x03000000);
    ioWrite16(0x0DC, 1);
    ioWrite16(0x0DE, 0xA260);  // enabled, HBlank, repeat, destination 3
    int runs = 0;
    uint32_t lastSource = 0x02000000;
    for (int i = 0; i < 456; ++i) {
        step();
        const uint32_t source = S.IoShadow[Shadow::DMA3SAD_L] | (S.IoShadow[Shadow::DMA3SAD_H] << 16);
        if (source != lastSource) {
            ++runs;
            EXPECT_LT(vcount(), 160u);
            EXPECT_EQ(memRead16(0x03000000), vcount()) << "the same destination, the next source halfword";
            EXPECT_EQ(memRead16(0x03000002), 0u);
            lastSource = source;
        }
    }
    EXPECT_EQ(runs, 160);
}

TEST_F(ScanlineClock, SpeedMeasurementEverySixtyFrames) {
    showFps = 1;
    fpsFrameCount = 59;
    framesDrawn = 20;
    // 60 frames in 1925 ms (a few more while the test runs): against the
    // console's 1004.56 ms, rounded, and 20000 / e.
    fpsStartTicks = platformTickCount() - 1925;
    steps(320);
    EXPECT_EQ(speedPercent, 52u);
    EXPECT_EQ(measuredFps, 10u);
    EXPECT_EQ(fpsFrameCount, 0u);
    EXPECT_EQ(framesDrawn, 1u);  // reset by the measurement, then this frame was drawn
    EXPECT_EQ(statusLines, 1);
    EXPECT_LE(platformTickCount() - fpsStartTicks, 100u);
}

TEST_F(ScanlineClock, TheConsolesOwnPaceReadsOneHundredPercent) {
    showFps = 1;
    fpsFrameCount = 59;
    framesDrawn = 60;
    // 60 frames at 59.7275 a second take 1004.56 ms: 1000 to 1009 ms all read 100 %.
    fpsStartTicks = platformTickCount() - 1000;
    steps(320);
    EXPECT_EQ(speedPercent, 100u);
    fpsFrameCount = 59;
    fpsStartTicks = platformTickCount() - 1100;  // a tenth slower
    steps(456 * 2);
    EXPECT_EQ(speedPercent, 91u);
}

TEST_F(ScanlineClock, NoMeasurementWhileTheSpeedIsHidden) {
    fpsFrameCount = 59;
    framesDrawn = 0;
    speedPercent = 7;
    steps(456 * 3);
    EXPECT_EQ(fpsFrameCount, 59u);
    EXPECT_EQ(speedPercent, 7u);
    EXPECT_EQ(statusLines, 0);
    EXPECT_EQ(framesDrawn, 3u);
}

}  // namespace
