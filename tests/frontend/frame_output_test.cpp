// Frame output at exact display pixels: the upright and the turned copy at
// their layout positions, with and without the status text, clipped at the
// display's edges; the rectangle copy; the status text; the dim helpers.
// Every copy is checked on an upright display and on one turned a quarter
// (x pitch -640 bytes, y pitch 2), since the copies step by both pitches.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "bus/frame_hooks.h"
#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/frame_output.h"
#include "frontend/screen_layout.h"
#include "frontend/text.h"
#include "platform/display.h"
#include "platform/headless/display_memory.h"
#include "video/renderer.h"

namespace {

// Fills the display before each test so that a stray write shows. pattern() gives at most 167 *
// 240 + 239 + 1 = 40320, which is below this value (48879), so no copied pixel can be mistaken for
// it.
constexpr uint16_t Untouched = 0xBEEF;

// A pixel value unique to each FrameBuffer pixel of lines 1 to 168 (never Untouched).
uint16_t pattern(int line, int px) { return uint16_t((line - 1) * FrameWidth + px + 1); }

// The parameter says whether the display is turned. The expectations are the same for both, since
// they are written in viewed coordinates.
class FrameOutput : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Chosen before the display is opened, and put back in TearDown because it is a global
        // that later tests would inherit.
        memoryDisplayTurned = GetParam();
        ASSERT_TRUE(displayOpen());
        for (int y = 0; y < MemoryDisplayHeight; ++y)
            for (int x = 0; x < MemoryDisplayWidth; ++x) MemoryDisplay[y][x] = Untouched;
        for (int l = 0; l < FrameLines; ++l)
            for (int px = 0; px < FrameWidth; ++px) FrameBuffer[l][px] = l >= 1 && l <= 168 ? pattern(l, px) : 0x7777;
        layoutSetDefaults();
        showFps = 0;
    }
    void TearDown() override {
        memoryDisplayTurned = false;
        showFps = 0;
        layoutSetDefaults();
    }

    // Checks every display pixel: where expected gives a value it must be there, elsewhere Untouched.
    void expectDisplay(const std::function<bool(int x, int y, uint16_t& value)>& expected) {
        int wrong = 0;
        for (int y = 0; y < MemoryDisplayHeight; ++y)
            for (int x = 0; x < MemoryDisplayWidth; ++x) {
                // Preset here, so the callback only has to write a value for the pixels its
                // picture covers.
                uint16_t want = Untouched;
                expected(x, y, want);
                const uint16_t got = memoryDisplayPixel(x, y);
                // Every mismatch is counted but just the first five are printed; a picture shifted
                // by one row would otherwise flood the log with thousands of failures.
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "display (" << x << ", " << y << ") is " << got << ", expected " << want;
            }
        EXPECT_EQ(wrong, 0);
    }

    void expectPortrait(int top, int lines) {
        expectDisplay([&](int x, int y, uint16_t& v) {
            if (y < top || y >= top + lines) return false;
            v = pattern(y - top + 1, x);
            return true;
        });
    }

    void expectLandscape(int left, int top, int lines) {
        expectDisplay([&](int x, int y, uint16_t& v) {
            const int px = 319 - left - y, line = x - top + 1;
            if (px < 0 || px >= FrameWidth || line < 1 || line > lines) return false;
            v = pattern(line, px);
            return true;
        });
    }
};

TEST_P(FrameOutput, PortraitAtTheDefaultRowCoversRows76To235Only) {
    copyFramePortrait();
    expectPortrait(76, 160);
    EXPECT_EQ(memoryDisplayPixel(0, 76), pattern(1, 0));
    EXPECT_EQ(memoryDisplayPixel(239, 235), pattern(160, 239));
    // These are the eight rows the status text would take if the copy included it while showFps is
    // 0.
    for (int y = 236; y <= 243; ++y) EXPECT_EQ(memoryDisplayPixel(5, y), Untouched);
}

TEST_P(FrameOutput, PortraitWithTheStatusTextAtRow152EndsOnTheLastRow) {
    // 152 + 168 = 320, so this is the lowest row at which the picture and the status text both fit
    // completely.
    ScreenLayout[LayoutH].y[RegionGameScreen] = 152;
    showFps = 1;
    copyFramePortrait();
    expectPortrait(152, 168);
    EXPECT_EQ(memoryDisplayPixel(17, 312), pattern(161, 17));
    EXPECT_EQ(memoryDisplayPixel(17, 319), pattern(168, 17));
}

TEST_P(FrameOutput, PortraitRowsBelowTheDisplayAreNotWritten) {
    // The copy would end at row 368; just its first 120 lines fit above row 320.
    ScreenLayout[LayoutH].y[RegionGameScreen] = 200;
    showFps = 1;
    copyFramePortrait();
    expectPortrait(200, 120);
}

TEST_P(FrameOutput, LandscapeAfterClearPutsTheCornersWhereTheSidewaysViewWantsThem) {
    ScreenLayout[LayoutV].x[RegionGameScreen] = 40;
    ScreenLayout[LayoutV].y[RegionGameScreen] = 39;
    copyFrameLandscape();
    EXPECT_EQ(memoryDisplayPixel(39, 279), pattern(1, 0));
    EXPECT_EQ(memoryDisplayPixel(198, 40), pattern(160, 239));
    expectLandscape(40, 39, 160);
}

TEST_P(FrameOutput, LandscapeWithTheStatusTextAndTheLargestPlace) {
    ScreenLayout[LayoutV].x[RegionGameScreen] = 48;
    ScreenLayout[LayoutV].y[RegionGameScreen] = 72;
    showFps = 1;
    copyFrameLandscape();
    EXPECT_EQ(memoryDisplayPixel(239, 271), pattern(168, 0));
    expectLandscape(48, 72, 168);
}

TEST_P(FrameOutput, LandscapePartsOutsideTheDisplayAreNotWritten) {
    ScreenLayout[LayoutV].x[RegionGameScreen] = 100;  // columns 220 to 239 of the picture fall below row 0
    ScreenLayout[LayoutV].y[RegionGameScreen] = 100;  // lines 141 on fall right of column 239
    showFps = 1;
    copyFrameLandscape();
    expectLandscape(100, 100, 168);
    // 319 - 100 - 219 = 0: pixel 219 is the last of its line that still lies on the display.
    EXPECT_EQ(memoryDisplayPixel(100, 0), pattern(1, 219));
}

TEST_P(FrameOutput, RectangleCopyWritesRowAfterRowAndClipsAtTheRightAndBottom) {
    std::vector<uint16_t> rect(20 * 10);
    for (size_t i = 0; i < rect.size(); ++i) rect[i] = uint16_t(0x4000 + i);
    // Of the 20 by 10 pixels just 10 columns and 5 rows fit. The source must still advance by its
    // full width of 20 per row, or the second row would start with the cut-off half of the first.
    copyRectToDisplay(230, 315, 20, 10, rect.data());
    expectDisplay([&](int x, int y, uint16_t& v) {
        if (x < 230 || y < 315) return false;
        v = rect[(y - 315) * 20 + (x - 230)];
        return true;
    });
}

TEST_P(FrameOutput, RectangleCopyClipsAtTheLeftAndTop) {
    std::vector<uint16_t> rect(4 * 3);
    for (size_t i = 0; i < rect.size(); ++i) rect[i] = uint16_t(0x5000 + i);
    // Two columns and one row lie off the display, so the copy has to start inside the source:
    // display pixel (0, 0) shows rect[1 * 4 + 2], which is 0x5006.
    copyRectToDisplay(-2, -1, 4, 3, rect.data());
    expectDisplay([&](int x, int y, uint16_t& v) {
        if (x > 1 || y > 1) return false;
        v = rect[(y + 1) * 4 + (x + 2)];
        return true;
    });
}

TEST_P(FrameOutput, TheMenuPageCopyLosesItsLastTwoRows) {
    std::vector<uint16_t> page(240 * 296);
    // The page has 71040 pixels, more than 16 bits can number. The remainder also keeps the values
    // below Untouched, so a pixel that was not written stands out.
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint16_t(i % 0xBEEE);
    // 26 + 296 = 322, two rows more than the display has, so page rows 294 and 295 are dropped.
    copyRectToDisplay(0, 26, 240, 296, page.data());
    expectDisplay([&](int x, int y, uint16_t& v) {
        if (y < 26) return false;
        v = page[(y - 26) * 240 + x];
        return true;
    });
}

TEST_P(FrameOutput, WithoutDisplayMemoryNothingIsDrawnAndTheDrawStillEnds) {
    displayClose();
    const int draws = memoryDisplayDraws;
    const uint16_t pixel = 1;
    copyFramePortrait();
    copyFrameLandscape();
    copyRectToDisplay(0, 0, 1, 1, &pixel);
    // Each of the three copies must still count as a draw although it has nowhere to write.
    EXPECT_EQ(memoryDisplayDraws, draws + 3);
    // The callback leaves the preset value alone, so the whole display must still hold the fill
    // from SetUp.
    expectDisplay([](int, int, uint16_t&) { return false; });
}

// Runs every TEST_P above twice, with the suffix Upright for false and Turned for true.
INSTANTIATE_TEST_SUITE_P(Layouts, FrameOutput, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Turned" : "Upright"; });

TEST(FrameOutputChoice, TheOrientationPicksTheCopy) {
    frameOutputSetOrientation(1);
    EXPECT_EQ(frameOutput, &copyFrameLandscape);
    // Ends on orientation 0, so the portrait copy is the one left selected for later tests.
    frameOutputSetOrientation(0);
    EXPECT_EQ(frameOutput, &copyFramePortrait);
}

TEST(StatusLine, TheTextIsWhiteOnBlackBelowThePicture) {
    for (int l = 0; l < FrameLines; ++l)
        for (int px = 0; px < FrameWidth; ++px) FrameBuffer[l][px] = 0x1111;
    measuredFps = 20;
    speedPercent = 95;
    // 0 makes the text say THUMB. Both status tests set it back to 1 at the end because CpuState
    // is shared with other tests.
    CpuState.armState = 0;
    // Only the low three bits are the video mode, here 1; the other set bits must not get into the
    // text.
    CpuState.IoShadow[Shadow::DISPCNT] = 0x0141;
    frameDrawStatusLine();

    static uint16_t expected[FrameLines][FrameWidth];
    std::memset(expected, 0, sizeof expected);
    // Draws the expected text at the same line of an all-black frame, so the two can be compared
    // pixel by pixel. The result is the width drawn: 36 characters of 6 pixels.
    EXPECT_EQ(drawTextPitched(0, 161, "FPS=20/Speed=95%/State:THUMB/VMode:1", 0xFFFF, &expected[0][0], 240, FrameLines),
              36 * 6);
    for (int l = 0; l < FrameLines; ++l)
        for (int px = 0; px < FrameWidth; ++px) {
            // The eight status lines are compared whole, black ground included; outside them the
            // frame must be as it was filled.
            const uint16_t want = l >= 161 && l <= 168 ? expected[l][px] : 0x1111;
            ASSERT_EQ(FrameBuffer[l][px], want) << "line " << l << " column " << px;
        }
    CpuState.armState = 1;
}

TEST(StatusLine, ALongTextWrapsIntoTheLastLinesAndNoFurther) {
    for (int l = 0; l < FrameLines; ++l)
        for (int px = 0; px < FrameWidth; ++px) FrameBuffer[l][px] = 0x1111;
    // Five digits in each number make the text 42 characters long, while a line of 240 pixels
    // holds 40.
    measuredFps = 12000;
    speedPercent = 20100;
    CpuState.armState = 0;
    CpuState.IoShadow[Shadow::DISPCNT] = 5;
    frameDrawStatusLine();
    // The 41st and 42nd characters (":5") wrap to line 170 at column 6; lines 169 and on were not cleared.
    int white = 0;
    for (int l = 169; l < FrameLines; ++l)
        for (int px = 0; px < FrameWidth; ++px) {
            if (FrameBuffer[l][px] == 0xFFFF) {
                ++white;
                EXPECT_TRUE(l >= 170 && px >= 6 && px < 17) << "line " << l << " column " << px;
            } else {
                EXPECT_EQ(FrameBuffer[l][px], 0x1111);
            }
        }
    // Without this the test would also pass if the wrapped characters were not drawn at all.
    EXPECT_GT(white, 0);
    CpuState.armState = 1;
}

struct DimCase {
    uint16_t in, out;
};

TEST(Dim, PixelsBecomeAGreyAtAQuarterOfTheBrightestComponent) {
    // m is the largest of the three components in five bits. Red and blue become m / 4 and green,
    // which has six bits, m / 2, both rounded down. For 0x4208 all three give 8, so the result is
    // 2, 4, 2; for 0x18C3 they give 3, so 0, 1, 0.
    const DimCase cases[] = {
        {0xF800, 7 << 11 | 15 << 5 | 7},  // pure red: m = 31
        {0x07E0, 7 << 11 | 15 << 5 | 7},  // pure green: its top five bits give 31
        {0x0020, 0},                      // the lowest green bit alone is dropped
        {0x001F, 7 << 11 | 15 << 5 | 7},  // pure blue
        {0xFFFF, 7 << 11 | 15 << 5 | 7},
        {0x0000, 0},
        {0x4208, 2 << 11 | 4 << 5 | 2},   // m = 8
        {0x18C3, 0 << 11 | 1 << 5 | 0},   // m = 3
    };
    for (const DimCase& c : cases) EXPECT_EQ(dimPixel(c.in), c.out) << std::hex << c.in;
}

TEST(Dim, InPlaceTouchesOnlyThePictureLines) {
    for (int l = 0; l < FrameLines; ++l)
        for (int px = 0; px < FrameWidth; ++px) FrameBuffer[l][px] = 0xF800;
    dimFrameInPlace();
    for (int l = 0; l < FrameLines; ++l)
        EXPECT_EQ(FrameBuffer[l][100], l >= 1 && l <= 160 ? 0x39E7 : 0xF800) << "line " << l;
}

TEST(Dim, ToBufferWritesTheDimPictureWithTheDisplayWidthAsPitch) {
    for (int l = 0; l < FrameLines; ++l)
        for (int px = 0; px < FrameWidth; ++px) FrameBuffer[l][px] = uint16_t(l * 31 + px * 7);
    // One row more on either side of the 160 picture rows, to catch writes before or after them.
    // Passing the address of row 1 makes line r land in row r.
    std::vector<uint16_t> buffer(240 * 162, Untouched);
    dimFrameToBuffer(&buffer[240]);
    for (int r = 0; r < 162; ++r)
        for (int px = 0; px < 240; ++px) {
            const uint16_t want = r >= 1 && r <= 160 ? dimPixel(FrameBuffer[r][px]) : Untouched;
            ASSERT_EQ(buffer[r * 240 + px], want) << "row " << r << " column " << px;
        }
    EXPECT_EQ(FrameBuffer[1][0], 31) << "the picture itself stays";
}

}  // namespace
