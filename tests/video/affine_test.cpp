// Rotation/scaling and bitmap backgrounds: sampling, wrap, the internal
// reference points and their reload, the three bitmap modes and mosaic.
#include <gtest/gtest.h>

#include "video/video_scene.h"

using namespace scene;

namespace {

uint32_t ramp(uint32_t i) { return colour(i & 31, (i >> 5) + 1, 7); }
void rampPalette() {
    for (uint32_t i = 1; i < 256; ++i) palette(i, ramp(i));
}

// 256 x 256 affine map at screen block 16, tiles at character block 0.
// Row map: tile (c, r) = r and tile t's pixel row p has index t * 8 + p + 1,
// so a sample at y shows index y + 1 (y < 255).
void rowMap() {
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) Vram[16 * 0x800 + r * 32 + c] = static_cast<uint8_t>(r);
    for (uint32_t t = 0; t < 32; ++t)
        for (uint32_t p = 0; p < 8; ++p) std::memset(Vram + t * 64 + p * 8, static_cast<int>((t * 8 + p) % 255 + 1), 8);
}
// Column map: tile (c, r) = c, tile t solid index t + 1: a sample at x shows index x / 8 + 1.
void columnMap() {
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) Vram[16 * 0x800 + r * 32 + c] = static_cast<uint8_t>(c);
    for (uint32_t t = 0; t < 32; ++t) std::memset(Vram + t * 64, static_cast<int>(t + 1), 64);
}
constexpr uint32_t Bg2Cnt = (1u << 14) | (16u << 8);  // 256 x 256

// Mode 1 with BG2 showing the row map at identity.
void startRowScene() {
    start();
    rampPalette();
    rowMap();
    reg(Shadow::BG2CNT, Bg2Cnt);
    reg(Shadow::DISPCNT, 0x0401);
}

}  // namespace

TEST(AffineBackground, IdentityTransformShowsMapRowY) {
    start();
    rampPalette();
    rowMap();
    reg(Shadow::BG2CNT, Bg2Cnt | 0x80);  // the colour-mode bit changes nothing
    reg(Shadow::DISPCNT, 0x0401);
    lines(0, 159);
    for (uint32_t y : {0u, 1u, 77u, 159u})
        for (uint32_t x : {0u, 100u, 239u}) EXPECT_EQ(pixel(x, y), rgb565(ramp(y + 1))) << x << "," << y;
}

TEST(AffineBackground, NegativeReferenceShiftsRightAndWrapsOnlyWithWrap) {
    for (uint32_t wrap : {0u, 0x2000u}) {
        start();
        rampPalette();
        columnMap();
        palette(0, colour(0, 0, 9));
        reg(Shadow::BG2CNT, Bg2Cnt | wrap);
        reg(Shadow::BG2X_H, 0x0FFF);
        reg(Shadow::BG2X_L, 0xF800);  // -8.0
        reg(Shadow::DISPCNT, 0x0402);
        line(0);  // line 0 loads the reference registers
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(x, 0), rgb565(wrap ? ramp(32) : colour(0, 0, 9))) << x;  // map columns 248..255
        EXPECT_EQ(pixel(8, 0), rgb565(ramp(1)));
        EXPECT_EQ(pixel(239, 0), rgb565(ramp(29)));  // x = 231
    }
}

TEST(AffineBackground, ReferencePointReloadsAfterAWriteAndAtEveryFrameStart) {
    startRowScene();
    lines(0, 50);
    ASSERT_EQ(pixel(0, 50), rgb565(ramp(51)));
    line(51);  // no write: the line-50 point + PD
    EXPECT_EQ(pixel(0, 51), rgb565(ramp(52)));
    reg(Shadow::BG2Y_H, 0);
    reg(Shadow::BG2Y_L, 100 << 8);  // written in the blank of line 51
    line(52);
    EXPECT_EQ(pixel(0, 52), rgb565(ramp(101)));
    line(53);
    EXPECT_EQ(pixel(0, 53), rgb565(ramp(102)));
    // A new frame reloads both points without a request.
    line(0);
    EXPECT_EQ(pixel(0, 0), rgb565(ramp(101)));
    // A line number below the last rendered one reloads as well.
    lines(1, 9);
    line(5);
    EXPECT_EQ(pixel(0, 5), rgb565(ramp(101)));
}

TEST(AffineBackground, DisabledBackgroundDoesNotAdvance) {
    startRowScene();
    lines(0, 10);
    reg(Shadow::DISPCNT, 0x0001);
    lines(11, 20);
    reg(Shadow::DISPCNT, 0x0401);
    line(21);
    EXPECT_EQ(pixel(0, 21), rgb565(ramp(12)));  // the point advanced from line 10 once
}

TEST(AffineBackground, BackgroundHiddenByTheWindowsStillAdvances) {
    // WIN0 shows BG2 from line 10 on, over all columns or over 100..199; outside shows only the backdrop.
    for (uint32_t win0h : {240u, (100u << 8) | 200u}) {
        startRowScene();
        palette(0, colour(3, 3, 3));
        reg(Shadow::WIN0H, win0h);
        reg(Shadow::WIN0V, (10u << 8) | 160u);
        reg(Shadow::WININ, 0x04);
        reg(Shadow::WINOUT, 0x00);
        reg(Shadow::DISPCNT, 0x2401);
        lines(0, 12);
        EXPECT_EQ(pixel(150, 9), rgb565(colour(3, 3, 3))) << win0h;
        for (uint32_t y : {10u, 12u}) EXPECT_EQ(pixel(150, y), rgb565(ramp(y + 1))) << win0h << " " << y;
        EXPECT_EQ(pixel(50, 12), rgb565(win0h == 240 ? ramp(13) : colour(3, 3, 3))) << win0h;
    }
}

TEST(AffineBackground, ForcedBlankKeepsTheReloadRequest) {
    startRowScene();
    lines(0, 30);
    reg(Shadow::BG2Y_L, 5 << 8);
    reg(Shadow::DISPCNT, 0x0481);
    line(31);
    reg(Shadow::DISPCNT, 0x0401);
    line(32);
    EXPECT_EQ(pixel(0, 32), rgb565(ramp(6)));
}

TEST(AffineBackground, VerticalMosaicRepeatsTheFirstLineOfEachBlock) {
    for (uint32_t mode : {1u, 4u}) {
        start();
        rampPalette();
        if (mode == 1) rowMap();
        // Mode 4 bitmap: row y holds index y + 1.
        if (mode == 4)
            for (uint32_t y = 0; y < 160; ++y) std::memset(Vram + y * 240, static_cast<int>(y + 1), 240);
        reg(Shadow::BG2CNT, (mode == 1 ? Bg2Cnt : 0) | 0x40);
        reg(Shadow::MOSAIC, 0x0030);  // blocks of 4 lines
        reg(Shadow::DISPCNT, 0x0400 | mode);
        lines(0, 9);
        for (uint32_t y = 0; y <= 9; ++y) EXPECT_EQ(pixel(3, y), rgb565(ramp((y & ~3u) + 1))) << mode << " " << y;
    }
}

TEST(BitmapModes, ModeThreeZoomedTwiceWithOpaqueBlack) {
    start();
    palette(0, colour(31, 0, 31));
    for (uint32_t y = 0; y < 160; ++y)
        for (uint32_t x = 0; x < 240; ++x) vram16((y * 240 + x) * 2, x == 0 ? 0 : colour(x & 31, y & 31, 1));
    reg(Shadow::BG2PA, 0x80);
    reg(Shadow::DISPCNT, 0x0403);
    lines(0, 10);
    EXPECT_EQ(pixel(0, 10), rgb565(0));  // black is opaque
    EXPECT_EQ(pixel(1, 10), rgb565(0));
    EXPECT_EQ(pixel(2, 10), rgb565(colour(1, 10, 1)));
    EXPECT_EQ(pixel(239, 10), rgb565(colour(119 & 31, 10, 1)));
}

TEST(BitmapModes, ModeFourFrameSelectAndTransparentIndexZero) {
    start();
    palette(0, colour(2, 3, 4));
    palette(5, colour(31, 0, 0));
    palette(6, colour(0, 31, 0));
    std::memset(Vram, 5, 240 * 160);
    std::memset(Vram + 0xA000, 6, 240 * 160);
    Vram[0xA000 + 20 * 240 + 7] = 0;
    reg(Shadow::DISPCNT, 0x0404);
    lines(0, 20);
    EXPECT_EQ(pixel(7, 20), rgb565(colour(31, 0, 0)));
    reg(Shadow::DISPCNT, 0x0414);
    lines(0, 20);
    EXPECT_EQ(pixel(6, 20), rgb565(colour(0, 31, 0)));
    EXPECT_EQ(pixel(7, 20), rgb565(colour(2, 3, 4)));
}

TEST(BitmapModes, ModeFiveIsOneHundredSixtyWide) {
    start();
    palette(0, colour(2, 3, 4));
    for (uint32_t i = 0; i < 160 * 128; ++i) vram16(0xA000 + i * 2, colour(9, 9, 9));
    reg(Shadow::DISPCNT, 0x0415);
    lines(0, 128);
    EXPECT_EQ(pixel(159, 127), rgb565(colour(9, 9, 9)));
    EXPECT_EQ(pixel(160, 127), rgb565(colour(2, 3, 4)));
    EXPECT_EQ(pixel(0, 128), rgb565(colour(2, 3, 4)));
}

TEST(AffineBackground, ModeTwoDrawsBg3WithItsOwnTransform) {
    start();
    rampPalette();
    columnMap();  // map at block 16, tiles at block 0
    palette(0, colour(0, 0, 9));
    reg(Shadow::BG3CNT, Bg2Cnt | 1);         // priority 1
    reg(Shadow::BG2CNT, (1u << 14) | (20u << 8) | (1u << 2));  // priority 0, empty tiles
    reg(Shadow::BG3PA, 0x200);               // BG3 steps two map pixels per column
    reg(Shadow::BG3X_L, 16 << 8);
    reg(Shadow::DISPCNT, 0x0C02);
    line(0);
    // Column x samples map x = 16 + 2x: tile column (16 + 2x) / 8.
    for (uint32_t x : {0u, 3u, 4u, 100u}) EXPECT_EQ(pixel(x, 0), rgb565(ramp((16 + 2 * x) / 8 % 32 + 1))) << x;
}

TEST(AffineBackground, MosaicStartPointAfterAReferenceWriteInsideABlock) {
    // Row y of every mode's picture is recognisable; PD = 0x100, blocks of 4 lines.
    // BG2Y written as 40.0 in the blank of line 5, inside the block of lines 4..7.
    // Modes 1 and 3 step back from the internal point (40, 41, 42 on lines 6..8)
    // by PD x (VCOUNT mod 4); modes 4 and 5 restart from the register value + PD x 4 x (VCOUNT div 4).
    struct Case {
        uint32_t mode;
        uint32_t rows[3];  // picture row shown on lines 6, 7, 8
    };
    const Case cases[] = {{1, {38, 38, 42}}, {3, {38, 38, 42}}, {4, {44, 44, 48}}, {5, {44, 44, 48}}};
    auto direct = [](uint32_t y) { return colour(y & 31, y >> 5, 5); };
    for (const Case& c : cases) {
        start();
        rampPalette();
        if (c.mode == 1) rowMap();
        for (uint32_t y = 0; y < 160; ++y)
            for (uint32_t x = 0; x < 240; ++x) {
                if (c.mode == 3) vram16((y * 240 + x) * 2, direct(y));
                if (c.mode == 4) Vram[y * 240 + x] = static_cast<uint8_t>(y + 1);
                if (c.mode == 5 && x < 160 && y < 128) vram16((y * 160 + x) * 2, direct(y));
            }
        reg(Shadow::BG2CNT, (c.mode == 1 ? Bg2Cnt : 0) | 0x40);
        reg(Shadow::MOSAIC, 0x0030);
        reg(Shadow::DISPCNT, 0x0400 | c.mode);
        lines(0, 5);
        reg(Shadow::BG2Y_L, 40 << 8);
        lines(6, 8);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t row = c.rows[i];
            const uint32_t expected = (c.mode == 3 || c.mode == 5) ? direct(row) : ramp(row + 1);
            EXPECT_EQ(pixel(3, 6 + i), rgb565(expected)) << "mode " << c.mode << " line " << 6 + i;
        }
    }
}

TEST(AffineBackground, LineBookkeepingOfForcedBlankAndModeZeroLines) {
    // A forced-blank line still records its line number: a later line with a lower number reloads.
    startRowScene();
    lines(0, 30);
    reg(Shadow::DISPCNT, 0x0481);
    line(100);
    reg(Shadow::DISPCNT, 0x0401);
    line(40);
    EXPECT_EQ(pixel(0, 40), rgb565(ramp(1)));  // reloaded: map row 0

    // Mode 0 lines neither clear the reload requests nor record the line.
    startRowScene();
    lines(0, 50);
    reg(Shadow::BG2Y_L, 100 << 8);
    reg(Shadow::DISPCNT, 0x0400);
    line(51);
    reg(Shadow::DISPCNT, 0x0401);
    line(52);
    EXPECT_EQ(pixel(0, 52), rgb565(ramp(101)));  // the request survived the mode 0 line
    reg(Shadow::DISPCNT, 0x0400);
    line(120);
    reg(Shadow::DISPCNT, 0x0401);
    line(53);
    EXPECT_EQ(pixel(0, 53), rgb565(ramp(102)));  // line 120 was not recorded: no reload
}
