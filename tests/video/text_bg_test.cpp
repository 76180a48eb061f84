// Text backgrounds: tile placement, colour modes, scrolling and the map
// layout of the four screen sizes, flips and mosaic.
#include <gtest/gtest.h>

#include "video/video_scene.h"

using namespace scene;

namespace {

constexpr uint32_t Backdrop = 0x0000;

// A 16-colour tile whose pixel column c has colour index c + 1 in every row.
void columnTile16(uint32_t base, uint32_t tile) {
    for (uint32_t row = 0; row < 8; ++row) vram32(base + tile * 32 + row * 4, 0x87654321u);
}

// Palette bank 0 indices 1..15 as distinct colours.
void rampPalette() {
    for (uint32_t i = 1; i < 256; ++i) palette(i, colour(i & 31, (i >> 5) + 1, 3));
}
uint32_t ramp(uint32_t i) { return colour(i & 31, (i >> 5) + 1, 3); }

}  // namespace

TEST(TextBackground, SolidTilesAppearAtTheirMapPositions) {
    start();
    solidTile16(0x4000, 5, 7);  // character block 1
    palette(3 * 16 + 7, colour(20, 10, 5));
    palette(3 * 16, colour(31, 31, 31));  // index 0 stays transparent anyway
    mapEntry(4 * 0x800, 2, 1, (3 << 12) | 5);
    reg(Shadow::BG0CNT, (4 << 8) | (1 << 2));
    reg(Shadow::DISPCNT, 0x0100);
    lines(0, 20);
    for (uint32_t y = 0; y <= 20; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            const bool inside = y >= 8 && y < 16 && x >= 16 && x < 24;
            ASSERT_EQ(pixel(x, y), rgb565(inside ? colour(20, 10, 5) : Backdrop)) << x << "," << y;
        }
}

TEST(TextBackground, TwoHundredFiftySixColourTileUsesTheWholePalette) {
    start();
    solidTile256(0x8000, 3, 200);
    palette(200, colour(1, 30, 2));
    mapEntry(2 * 0x800, 0, 0, 3 | (9 << 12));  // palette bits ignored in 256 colours
    reg(Shadow::BG2CNT, 0x80 | (2 << 8) | (2 << 2));
    reg(Shadow::DISPCNT, 0x0400);
    line(5);
    EXPECT_EQ(pixel(7, 5), rgb565(colour(1, 30, 2)));
    EXPECT_EQ(pixel(8, 5), rgb565(Backdrop));
}

TEST(TextBackground, HorizontalOffsetStartsInsideTheFirstTile) {
    start();
    rampPalette();
    columnTile16(0, 1);
    mapEntry(0x800, 0, 0, 1);
    mapEntry(0x800, 1, 0, 1);
    reg(Shadow::BG0CNT, 1 << 8);
    reg(Shadow::BG0HOFS, 3);
    reg(Shadow::DISPCNT, 0x0100);
    line(0);
    EXPECT_EQ(pixel(0, 0), rgb565(ramp(4)));  // pixel 3 of the first tile
    EXPECT_EQ(pixel(4, 0), rgb565(ramp(8)));
    EXPECT_EQ(pixel(5, 0), rgb565(ramp(1)));  // next tile starts at column 5
}

TEST(TextBackground, WideMapWrapsFromTheSecondBlockToTheFirst) {
    start();
    rampPalette();
    solidTile16(0, 1, 1);
    solidTile16(0, 2, 2);
    solidTile16(0, 3, 3);
    // 512 x 256 at block 16: block 17 holds map x 256..511.
    mapEntry(17 * 0x800, 30, 0, 1);  // map x 496..503
    mapEntry(17 * 0x800, 31, 0, 2);  // map x 504..511
    mapEntry(16 * 0x800, 0, 0, 3);   // map x 0..7
    reg(Shadow::BG0CNT, (16 << 8) | 0x4000);
    reg(Shadow::BG0HOFS, 500);
    reg(Shadow::DISPCNT, 0x0100);
    line(0);
    for (int x = 0; x <= 3; ++x) EXPECT_EQ(pixel(x, 0), rgb565(ramp(1))) << x;
    for (int x = 4; x <= 11; ++x) EXPECT_EQ(pixel(x, 0), rgb565(ramp(2))) << x;
    for (int x = 12; x <= 19; ++x) EXPECT_EQ(pixel(x, 0), rgb565(ramp(3))) << x;
}

TEST(TextBackground, TallMapsReadTheBlocksBelow) {
    struct Case {
        uint32_t size;
        uint32_t hofs;
        uint32_t block;  // block after the base that holds map (hofs, 256 + line)
    };
    const Case cases[] = {{2, 0, 1}, {3, 0, 2}, {3, 256, 3}, {1, 256, 1}, {0, 256, 0}};
    for (const Case& c : cases) {
        start();
        rampPalette();
        solidTile16(0, 1, 9);
        for (uint32_t b = 0; b < 4; ++b) std::memset(Vram + (20 + b) * 0x800, 0, 0x800);
        mapEntry((20 + c.block) * 0x800, 0, 2, 1);  // row 2 of the block: lines 16..23 of it
        reg(Shadow::BG0CNT, (20 << 8) | (c.size << 14));
        reg(Shadow::BG0HOFS, c.hofs);
        reg(Shadow::BG0VOFS, (c.size >= 2) ? 256 : 0);
        reg(Shadow::DISPCNT, 0x0100);
        line(17);
        EXPECT_EQ(pixel(0, 17), rgb565(ramp(9))) << c.size << " " << c.hofs;
        EXPECT_EQ(pixel(8, 17), rgb565(Backdrop)) << c.size << " " << c.hofs;
    }
}

TEST(TextBackground, IndexZeroIsTransparentInBothColourModes) {
    for (uint32_t mode256 : {0u, 0x80u}) {
        start();
        palette(0, colour(5, 0, 0));
        palette(16 * 4, colour(0, 31, 0));  // entry 0 of bank 4
        palette(1, colour(0, 0, 31));
        mapEntry(0x800, 0, 0, 4 << 12);    // tile 0, all zero
        vram32(0, 0);
        reg(Shadow::BG0CNT, (1 << 8) | mode256 | 1);
        reg(Shadow::BG1CNT, (2 << 8) | 3);
        mapEntry(2 * 0x800, 0, 0, 1);
        solidTile16(0, 1, 1);
        solidTile256(0, 1, 1);
        reg(Shadow::DISPCNT, 0x0300);
        line(0);
        EXPECT_EQ(pixel(2, 0), rgb565(colour(0, 0, 31))) << mode256;  // BG1 shows through BG0
    }
}

TEST(TextBackground, FlipsReverseColumnsAndRows) {
    start();
    rampPalette();
    // 256-colour tile 2 (at 128): pixel (c, r) = r * 8 + c + 1.
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) Vram[128 + r * 8 + c] = static_cast<uint8_t>(r * 8 + c + 1);
    mapEntry(0x800, 0, 0, 2);
    mapEntry(0x800, 1, 0, 2 | 0x400);
    mapEntry(0x800, 2, 0, 2 | 0x800);
    mapEntry(0x800, 3, 0, 2 | 0xC00);
    reg(Shadow::BG0CNT, (1 << 8) | 0x80);
    reg(Shadow::DISPCNT, 0x0100);
    line(1);
    EXPECT_EQ(pixel(0, 1), rgb565(ramp(8 + 0 + 1)));
    EXPECT_EQ(pixel(8, 1), rgb565(ramp(8 + 7 + 1)));    // horizontal flip
    EXPECT_EQ(pixel(16, 1), rgb565(ramp(48 + 0 + 1)));  // vertical flip: row 6
    EXPECT_EQ(pixel(25, 1), rgb565(ramp(48 + 6 + 1)));  // both
}

TEST(TextBackground, MosaicRepeatsColumnsAndMapRows) {
    start();
    rampPalette();
    columnTile16(0, 1);
    for (uint32_t c = 0; c < 32; ++c) mapEntry(0x800, c, 0, 1);
    for (uint32_t c = 0; c < 32; ++c) mapEntry(0x800, c, 1, 0);
    reg(Shadow::BG0CNT, (1 << 8) | 0x40);
    reg(Shadow::MOSAIC, 0x0011);
    reg(Shadow::DISPCNT, 0x0100);
    line(8);
    // Line 8 is the first of its block: map row 1 (empty); line 9 repeats it.
    line(9);
    line(7);  // second line of block 6..7: repeats line 6 (map row 0)
    for (int x = 0; x < 240; ++x) {
        ASSERT_EQ(pixel(x, 8), rgb565(Backdrop));
        ASSERT_EQ(pixel(x, 9), rgb565(Backdrop));
        const uint32_t source = x & ~1;  // columns 1, 3, 5 ... repeat 0, 2, 4 ...
        ASSERT_EQ(pixel(x, 7), rgb565(ramp((source & 7) + 1))) << x;
    }
}

TEST(TextBackground, SixteenColourHorizontalFlipReversesTheRow) {
    start();
    rampPalette();
    for (uint32_t b = 1; b < 16; ++b) palette(5 * 16 + b, ramp(100 + b));
    columnTile16(0, 1);  // column c: index c + 1
    mapEntry(0x800, 0, 0, (5 << 12) | 1 | 0x400);
    mapEntry(0x800, 1, 0, (5 << 12) | 1);
    reg(Shadow::BG0CNT, 1 << 8);
    reg(Shadow::DISPCNT, 0x0100);
    line(0);
    for (uint32_t c = 0; c < 8; ++c) {
        EXPECT_EQ(pixel(c, 0), rgb565(ramp(100 + 8 - c))) << c;
        EXPECT_EQ(pixel(8 + c, 0), rgb565(ramp(100 + c + 1))) << c;
    }
}

TEST(TextBackground, PaletteWritesShowFromTheNextLine) {
    for (uint32_t mode256 : {0u, 0x80u}) {
        start();
        solidTile16(0, 1, 3);
        solidTile256(0, 1, 3);
        for (uint32_t c = 0; c < 32; ++c)
            for (uint32_t r = 0; r < 32; ++r) mapEntry(0x800, c, r, 1);
        palette(3, colour(31, 0, 0));
        reg(Shadow::BG0CNT, (1 << 8) | mode256);
        reg(Shadow::BG1CNT, (1 << 8) | mode256 | 2);  // the same map at another priority
        reg(Shadow::DISPCNT, 0x0100);
        line(0);
        EXPECT_EQ(pixel(0, 0), rgb565(colour(31, 0, 0))) << mode256;
        palette(3, colour(0, 31, 0));
        line(1);
        EXPECT_EQ(pixel(0, 1), rgb565(colour(0, 31, 0))) << mode256;
        reg(Shadow::DISPCNT, 0x0200);  // BG1 alone: its own priority key, same colours
        line(2);
        EXPECT_EQ(pixel(0, 2), rgb565(colour(0, 31, 0))) << mode256;
        palette(3, colour(0, 0, 31));
        line(3);
        EXPECT_EQ(pixel(0, 3), rgb565(colour(0, 0, 31))) << mode256;
    }
}
