// The line renderer framework: colour conversion, frame layout, forced blank,
// backdrop, layer priority, renderer selection and the disabled-layer rule.
#include <gtest/gtest.h>

#include "video/video_scene.h"

using namespace scene;

namespace {

// BG0..BG3 each a full screen of one 16-colour tile (index 1 of palette bank bg + 1);
// map blocks 8 + bg, tiles in character block 0, tile bg + 1.
void fourSolidBackgrounds() {
    for (uint32_t bg = 0; bg < 4; ++bg) {
        solidTile16(0, bg + 1, 1);
        palette((bg + 1) * 16 + 1, colour(bg * 8 + 1, bg * 4 + 2, 30 - bg));
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t c = 0; c < 32; ++c) mapEntry((8 + bg) * 0x800, c, r, ((bg + 1) << 12) | (bg + 1));
        reg(Shadow::BG0CNT + bg, (8 + bg) << 8);
    }
}
uint32_t bgColour(uint32_t bg) { return colour(bg * 8 + 1, bg * 4 + 2, 30 - bg); }

}  // namespace

TEST(VideoFramework, ColourTableConvertsEachComponent) {
    testMachineStart();
    EXPECT_EQ(Rgb565Table[0x7FFF], 0xFFFF);  // white is white
    EXPECT_EQ(Rgb565Table[0x0000], 0x0000);
    EXPECT_EQ(Rgb565Table[0x001F], 0xF800);  // red
    EXPECT_EQ(Rgb565Table[0x03E0], 0x07E0);  // green: all six bits
    EXPECT_EQ(Rgb565Table[0x7C00], 0x001F);  // blue
    EXPECT_EQ(Rgb565Table[0x0421], 0x0841);  // one step of each
    EXPECT_EQ(Rgb565Table[0x8000 | 0x1234], Rgb565Table[0x1234]);  // bit 15 ignored
}

TEST(VideoFramework, GreenWidensWithItsTopBitCopiedIntoTheLowBit) {
    testMachineStart();
    // The lower half of the levels gets a clear low bit, the upper half a set one,
    // so the 32 levels spread over 0 ... 63 evenly with both ends exact.
    const struct {
        uint32_t level, green6;
    } cases[] = {{0, 0}, {1, 2}, {15, 30}, {16, 33}, {17, 35}, {30, 61}, {31, 63}};
    for (const auto& c : cases) EXPECT_EQ((Rgb565Table[c.level << 5] >> 5) & 63, c.green6) << c.level;
    for (uint32_t g = 1; g < 32; ++g) EXPECT_GT(Rgb565Table[g << 5], Rgb565Table[(g - 1) << 5]) << g;
}

TEST(VideoFramework, ForcedBlankLineIsWhiteWhateverTheLayersHold) {
    start();
    fourSolidBackgrounds();
    reg(Shadow::DISPCNT, 0x0F80);
    for (auto r : {renderMode0Plain, renderMode1Effects, renderMode3Windowed}) {
        renderLine = r;
        line(42);
        for (int x = 0; x < 240; ++x) ASSERT_EQ(pixel(x, 42), 0xFFFF) << x;
    }
}

TEST(VideoFramework, EmulatedLineLandsOneLineDownAndLineZeroStaysZero) {
    start();
    palette(0, colour(3, 5, 7));
    lines(0, 159);
    for (int x = 0; x < 240; ++x) {
        ASSERT_EQ(FrameBuffer[0][x], 0);
        ASSERT_EQ(FrameBuffer[1][x], rgb565(colour(3, 5, 7)));
        ASSERT_EQ(FrameBuffer[160][x], rgb565(colour(3, 5, 7)));
        ASSERT_EQ(FrameBuffer[161][x], 0);
    }
}

TEST(VideoFramework, EverythingDisabledShowsTheBackdropInEveryMode) {
    for (uint32_t mode = 0; mode <= 5; ++mode) {
        start();
        fourSolidBackgrounds();
        palette(0, colour(9, 9, 9) | 0x8000);
        reg(Shadow::DISPCNT, mode);
        line(7);
        for (int x = 0; x < 240; ++x) ASSERT_EQ(pixel(x, 7), rgb565(colour(9, 9, 9))) << mode;
    }
}

TEST(VideoFramework, PriorityKeysDecideTheVisibleLayer) {
    struct Case {
        uint32_t prio[4];
        uint32_t enable;  // DISPCNT bits 11..8
        int expected;     // background shown
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0xF, 0},  // equal priority: the lower-numbered background is in front
        {{3, 1, 1, 2}, 0xF, 1},
        {{3, 2, 1, 1}, 0xF, 2},
        {{3, 3, 3, 0}, 0xF, 3},
        {{0, 0, 0, 0}, 0xC, 2},
    };
    for (const Case& c : cases) {
        start();
        fourSolidBackgrounds();
        for (int bg = 0; bg < 4; ++bg) reg(Shadow::BG0CNT + bg, ((8 + bg) << 8) | c.prio[bg]);
        reg(Shadow::DISPCNT, c.enable << 8);
        line(20);
        EXPECT_EQ(pixel(100, 20), rgb565(bgColour(c.expected))) << c.expected;
    }
}

TEST(VideoFramework, SpritePriorityAgainstBackgroundPriority) {
    for (uint32_t objPrio : {0u, 1u, 2u}) {
        start();
        fourSolidBackgrounds();
        reg(Shadow::BG1CNT, (9 << 8) | 1);
        hideAllSprites();
        solidTile16(0x10000, 4, 2);
        objPalette(2, colour(31, 0, 0));
        oamEntry(0, 50, 100, (objPrio << 10) | 4);  // 8 x 8 at (100, 50)
        reg(Shadow::DISPCNT, 0x1200);               // BG1 and OBJ
        line(52);
        const uint32_t expected = objPrio <= 1 ? colour(31, 0, 0) : bgColour(1);
        EXPECT_EQ(pixel(103, 52), rgb565(expected)) << objPrio;
        EXPECT_EQ(pixel(99, 52), rgb565(bgColour(1)));
    }
}

TEST(VideoFramework, SelectionFollowsModeEffectsAndWindows) {
    struct Case {
        uint32_t dispcnt, bldcnt;
        void (*expected)();
    };
    const Case cases[] = {
        {0x0000, 0x0000, renderMode0Plain},   {0x0001, 0x0040, renderMode1Effects},
        {0x2002, 0x0000, renderMode2Windowed}, {0x4003, 0x00C0, renderMode3Windowed},
        {0x8004, 0x0000, renderMode4Windowed}, {0x0005, 0x0080, renderMode5Effects},
        {0x0005, 0x3F3F, renderMode5Plain},   {0x0003, 0x0000, renderMode3Plain},
    };
    for (const Case& c : cases) {
        start();
        reg(Shadow::BLDCNT, c.bldcnt);
        reg(Shadow::DISPCNT, c.dispcnt);
        EXPECT_EQ(renderLine, c.expected) << std::hex << c.dispcnt << " " << c.bldcnt;
    }
    // Modes 6 and 7 keep the previous renderer.
    start();
    reg(Shadow::DISPCNT, 0x0002);
    reg(Shadow::DISPCNT, 0x2006);
    EXPECT_EQ(renderLine, renderMode2Plain);
    reg(Shadow::BLDCNT, 0x0040);
    reg(Shadow::DISPCNT, 0x0007);
    EXPECT_EQ(renderLine, renderMode2Plain);
}

TEST(VideoFramework, ModeOneNeitherDrawsNorCompositesBg3) {
    start();
    fourSolidBackgrounds();
    reg(Shadow::BG3CNT, (11 << 8));
    reg(Shadow::DISPCNT, 0x0800);  // mode 0, BG3 only: draws BG3
    line(3);
    ASSERT_EQ(pixel(10, 3), rgb565(bgColour(3)));
    palette(0, colour(1, 2, 3));
    reg(Shadow::DISPCNT, 0x0801);  // mode 1 with the BG3 bit still set
    line(4);
    EXPECT_EQ(pixel(10, 4), rgb565(colour(1, 2, 3)));
}

TEST(VideoFramework, DisablingABackgroundRemovesItFromTheNextLine) {
    start();
    fourSolidBackgrounds();
    palette(0, colour(4, 4, 4));
    reg(Shadow::DISPCNT, 0x0100);
    line(5);
    ASSERT_EQ(pixel(0, 5), rgb565(bgColour(0)));
    reg(Shadow::DISPCNT, 0x0000);
    // The write itself empties the disabled background's whole buffer, margins included.
    for (int i = 0; i < LineBufferSize; ++i) ASSERT_EQ(LayerLines[0][i], PixelTransparent) << i;
    line(6);
    for (int x = 0; x < 240; ++x) ASSERT_EQ(pixel(x, 6), rgb565(colour(4, 4, 4)));
}
