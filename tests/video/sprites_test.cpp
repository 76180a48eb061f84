// Sprites: position wraps, sizes, OAM order and priority, rotation/scaling
// with double size, tile mapping, bitmap-mode tile restriction and mosaic.
#include <gtest/gtest.h>

#include "video/video_scene.h"

using namespace scene;

namespace {

constexpr uint32_t SpriteTiles = 0x10000;
constexpr uint32_t Backdrop = colour(1, 1, 1);

uint32_t ramp(uint32_t i) { return colour(i & 31, (i >> 5) + 2, 11); }

// Sprite palette: 16-colour bank 0 and the 256-colour palette both ramp(i).
void setUp(uint32_t dispcnt) {
    start();
    palette(0, Backdrop);
    for (uint32_t i = 1; i < 256; ++i) objPalette(i, ramp(i));
    hideAllSprites();
    reg(Shadow::DISPCNT, dispcnt);
}

// 16-colour tile unit whose pixel column c has index c + 1 (even units) or c + 8 (odd units).
void columnUnit(uint32_t unit) {
    const uint32_t base = (unit & 1) ? 0xFEDCBA98u : 0x87654321u;
    for (uint32_t r = 0; r < 8; ++r) vram32(SpriteTiles + unit * 32 + r * 4, base);
}
void solidUnit16(uint32_t unit, uint32_t index) { solidTile16(SpriteTiles, unit, index); }

}  // namespace

TEST(Sprites, YAbove160WrapsToTheTopAndY160IsNeverVisible) {
    setUp(0x1040);
    std::memset(Vram + SpriteTiles, 0x33, 0x8000);  // every unit solid index 3
    oamEntry(0, 200, 10, 0);                        // 8 x 8 at Y = -56: off the top
    oamEntry(1, 200, 30 | (3u << 14), 0);           // 64 x 64 at Y = -56: lines 0..7
    oamEntry(2, 160, 100 | (3u << 14), 0);          // Y = 160 is not above 160
    // Double-size rotation/scaling boxes 128 high; all-zero parameters show texel (w / 2, h / 2) everywhere.
    oamGroup(0, 0, 0, 0, 0);
    oamEntry(3, 0x0300 | 160, 210 | (3u << 14), 0);            // 64 x 64 at Y = 160: even a 128-line box stays below
    oamEntry(4, 0x0300 | (2u << 14) | 161, 140 | (3u << 14), 0);  // 32 x 64 at Y = -95: box lines 0..32
    for (uint32_t y = 0; y < 160; ++y) {
        line(y);
        ASSERT_EQ(pixel(10, y), rgb565(Backdrop)) << y;
        ASSERT_EQ(pixel(30, y), rgb565(y <= 7 ? ramp(3) : Backdrop)) << y;
        ASSERT_EQ(pixel(100, y), rgb565(Backdrop)) << y;
        ASSERT_EQ(pixel(220, y), rgb565(Backdrop)) << y;
        ASSERT_EQ(pixel(145, y), rgb565(y <= 32 ? ramp(3) : Backdrop)) << y;
    }
}

TEST(Sprites, XWrapsAt512) {
    setUp(0x1040);  // one-dimensional mapping: units 0, 1 are the two tiles of a 16 x 8 row
    columnUnit(0);
    columnUnit(1);
    oamEntry(0, (1u << 14) | 20, 500, 0);  // 16 x 8 at X = 500
    line(20);
    // Screen columns 0..3 are sprite columns 12..15: unit 1, pixel columns 4..7 -> indices 12..15.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(x, 20), rgb565(ramp(12 + x))) << x;
    EXPECT_EQ(pixel(4, 20), rgb565(Backdrop));
}

TEST(Sprites, HorizontalClipping) {
    struct Case {
        uint32_t x;
        int firstDrawn, lastDrawn;  // -1: nothing
    };
    const Case cases[] = {{300, -1, -1}, {200, 200, 239}, {0, 0, 63}, {460, 0, 11}};
    for (const Case& c : cases) {
        setUp(0x1000);
        for (uint32_t u = 0; u < 1024; ++u) solidUnit16(u, 5);
        oamEntry(0, 40, c.x | (3u << 14), 0);  // 64 x 64
        line(40);
        for (int x = 0; x < 240; ++x) {
            const bool drawn = c.firstDrawn >= 0 && x >= c.firstDrawn && x <= c.lastDrawn;
            ASSERT_EQ(pixel(x, 40), rgb565(drawn ? ramp(5) : Backdrop)) << c.x << " " << x;
        }
    }
}

TEST(Sprites, OamOrderAndPriority) {
    for (uint32_t prio9 : {1u, 0u}) {
        setUp(0x1000);
        solidUnit16(1, 1);
        solidUnit16(2, 2);
        oamEntry(3, 30, 50, (1u << 10) | 1);
        oamEntry(9, 30, 54, (prio9 << 10) | 2);
        line(33);
        EXPECT_EQ(pixel(55, 33), rgb565(prio9 == 1 ? ramp(1) : ramp(2)));
        EXPECT_EQ(pixel(59, 33), rgb565(ramp(2)));
    }
}

TEST(Sprites, DoubleSizeAffineSpriteIsCentredInItsBox) {
    setUp(0x1040);
    // 16 x 16, 16-colour, one-dimensional: units 0..3, all index 7.
    for (uint32_t u = 0; u < 4; ++u) solidUnit16(u, 7);
    oamGroup(2, 0x100, 0, 0, 0x100);
    oamEntry(0, 0x0100 | 0x0200 | 40, (1u << 14) | (2u << 9) | 100, 0);  // box 32 x 32 at (100, 40)
    for (uint32_t y = 36; y <= 76; ++y) {
        line(y);
        for (uint32_t x = 96; x < 136; ++x) {
            const bool inside = y >= 48 && y < 64 && x >= 108 && x < 124;
            ASSERT_EQ(pixel(x, y), rgb565(inside ? ramp(7) : Backdrop)) << x << "," << y;
        }
    }
}

TEST(Sprites, AffineSpriteScalesThroughItsParameters) {
    setUp(0x1040);
    columnUnit(0);  // 8 x 8 sprite, column c has index c + 1
    oamGroup(0, 0x80, 0, 0, 0x100);  // half-speed texture steps: 2x horizontal zoom
    oamEntry(0, 0x0100 | 0x0200 | 10, 20, 0);  // double size: box 16 x 16 at (20, 10)
    line(14);  // box row 4: texture row 4 - 8 + 4 = 0
    // Box pixel i samples column 4 + (i - 8) / 2: i = 0 -> column 0, i = 15 -> column 7.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(pixel(20 + i, 14), rgb565(ramp(i / 2 + 1))) << i;
}

TEST(Sprites, HiddenRegularSpriteAndShapeThreeAreSkipped) {
    setUp(0x1000);
    solidUnit16(0, 4);
    oamEntry(0, 0x0200 | 10, 10, 0);
    oamEntry(1, (3u << 14) | 10, 30, 0);
    oamEntry(2, 10, 50, 0);
    line(12);
    EXPECT_EQ(pixel(12, 12), rgb565(Backdrop));
    EXPECT_EQ(pixel(32, 12), rgb565(Backdrop));
    EXPECT_EQ(pixel(52, 12), rgb565(ramp(4)));
}

TEST(Sprites, BitmapModesUseOnlyTilesFrom512) {
    for (uint32_t tile : {100u, 600u}) {
        setUp(0x1003);
        solidUnit16(tile, 6);
        oamEntry(0, 10, 10, tile);
        line(12);
        EXPECT_EQ(pixel(12, 12), rgb565(tile >= 512 ? ramp(6) : Backdrop)) << tile;
    }
}

TEST(Sprites, RowStrideOfOneAndTwoDimensionalMapping) {
    struct Case {
        uint32_t dispcnt, a0, rowOneUnit;  // unit of the second tile row's first tile
    };
    const Case cases[] = {
        {0x1040, 0, 4},          // 16 colours, 1D, 32 wide: 4 units per row
        {0x1000, 0, 32},         // 16 colours, 2D: 32 units
        {0x1040, 0x2000, 8},     // 256 colours, 1D: 8 units
        {0x1000, 0x2000, 32},    // 256 colours, 2D: 32 units
    };
    for (const Case& c : cases) {
        setUp(c.dispcnt);
        std::memset(Vram + SpriteTiles, 0, 0x8000);
        if (c.a0 & 0x2000) std::memset(Vram + SpriteTiles + c.rowOneUnit * 32, 9, 64);
        else solidUnit16(c.rowOneUnit, 9);
        oamEntry(0, c.a0 | 50, (2u << 14) | 80, 0);  // 32 x 32 at (80, 50), tile 0
        line(58);  // sprite row 8
        EXPECT_EQ(pixel(80, 58), rgb565(ramp(9))) << std::hex << c.dispcnt << " " << c.a0;
        EXPECT_EQ(pixel(88, 58), rgb565(Backdrop));
    }
}

TEST(Sprites, TwoHundredFiftySixColourTwoDimensionalClearsTileBitZero) {
    setUp(0x1000);
    std::memset(Vram + SpriteTiles + 4 * 32, 12, 64);  // units 4, 5
    oamEntry(0, 0x2000 | 10, 10, 5);
    line(10);
    EXPECT_EQ(pixel(10, 10), rgb565(ramp(12)));
}

TEST(Sprites, SemiTransparentModesBlendAndObjWindowSpritesDoNotDraw) {
    struct Case {
        uint32_t gmode;
        uint32_t expected;
    };
    // BG0 colour (8, 8, 8) is the second target; EVA = EVB = 8.
    const Case cases[] = {
        {0, colour(30, 2, 20)},
        {1, colour(15 + 4, 1 + 4, 10 + 4)},
        {3, colour(15 + 4, 1 + 4, 10 + 4)},
        {2, colour(8, 8, 8)},
    };
    for (const Case& c : cases) {
        setUp(0x1100);
        solidTile16(0, 1, 1);
        palette(1, colour(8, 8, 8));
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t col = 0; col < 32; ++col) mapEntry(0x800, col, r, 1);
        reg(Shadow::BG0CNT, (1 << 8) | 2);
        reg(Shadow::BLDCNT, 0x0100);
        reg(Shadow::BLDALPHA, 0x0808);
        solidUnit16(1, 2);
        objPalette(2, colour(30, 2, 20));
        oamEntry(0, (c.gmode << 10) | 10, 10, 1);
        line(12);
        EXPECT_EQ(pixel(12, 12), rgb565(c.expected)) << c.gmode;
    }
}

TEST(Sprites, AllOfOneHundredTwentyEightSpritesOnALineAreDrawn) {
    setUp(0x1000);
    solidUnit16(1, 1);
    solidUnit16(2, 1);
    solidUnit16(3, 2);
    for (uint32_t i = 0; i < 127; ++i) oamEntry(i, 0x4000 | 60, (i * 2) & 0x1FF, (3u << 10) | 1);  // 16 x 8
    oamEntry(127, 60, 100, 3);  // priority 0 beats all earlier ones
    line(60);
    EXPECT_EQ(pixel(103, 60), rgb565(ramp(2)));
    EXPECT_EQ(pixel(99, 60), rgb565(ramp(1)));
}

TEST(Sprites, HorizontalMosaicCounterRunsOnAcrossSprites) {
    setUp(0x1040);
    columnUnit(0);
    reg(Shadow::MOSAIC, 0x0200);  // h = 3
    oamEntry(0, 0x1000 | 10, 0, 0);   // 8 pixels: leaves the counter at 8 mod 3 = 2
    oamEntry(1, 0x1000 | 10, 100, 0);
    line(10);
    // Sprite 0: counter 0,1,2,0,1,2,0,1 at columns 0..7.
    const int source0[8] = {0, 0, 0, 3, 3, 3, 6, 6};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(x, 10), rgb565(ramp(source0[x] + 1))) << x;
    // Sprite 1 starts with counter 2: column 100 copies column 99 (backdrop).
    EXPECT_EQ(pixel(100, 10), rgb565(Backdrop));
    const int source1[7] = {1, 1, 1, 4, 4, 4, 7};
    for (int i = 1; i < 8; ++i) EXPECT_EQ(pixel(100 + i, 10), rgb565(ramp(source1[i - 1] + 1))) << i;
}

TEST(Sprites, VerticalMosaicRepeatsSpriteRows) {
    setUp(0x1040);
    // 8 x 8 sprite whose row r is index r + 1.
    for (uint32_t r = 0; r < 8; ++r) vram32(SpriteTiles + r * 4, (r + 1) * 0x11111111u);
    reg(Shadow::MOSAIC, 0x3000);  // v = 4
    oamEntry(0, 0x1000 | 20, 40, 0);
    for (uint32_t t = 0; t < 8; ++t) {
        line(20 + t);
        EXPECT_EQ(pixel(41, 20 + t), rgb565(ramp((t & ~3u) + 1))) << t;
    }
}

TEST(Sprites, MosaicCounterOfSixteenColourSpritesRunsOffScreenToo) {
    // 16 x 8 sprite at X = 508: sprite columns 4..15 land on screen columns 0..11.
    auto index = [](uint32_t c) { return c % 15 + 1; };  // sprite column c
    for (uint32_t colour256 : {0u, 0x2000u}) {
        setUp(0x1040);
        std::memset(Vram + SpriteTiles, 0, 0x100);
        for (uint32_t c = 0; c < 16; ++c) {
            if (colour256) Vram[SpriteTiles + (c / 8) * 64 + (c % 8)] = static_cast<uint8_t>(index(c));
            else Vram[SpriteTiles + (c / 8) * 32 + (c % 8) / 2] |= static_cast<uint8_t>(index(c) << (4 * (c & 1)));
        }
        reg(Shadow::MOSAIC, 0x0200);  // h = 3
        oamEntry(0, colour256 | 0x1000 | (1u << 14) | 10, 508, 0);
        line(10);
        if (colour256) {
            // The counter starts at screen column 0: columns 0, 3, 6, 9 show their own pixel.
            const uint32_t own[12] = {0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9};
            for (int x = 0; x < 12; ++x) EXPECT_EQ(pixel(x, 10), rgb565(ramp(index(own[x] + 4)))) << x;
        } else {
            // Four off-screen columns advanced it to 1: column 0 copies the transparent entry left of it.
            EXPECT_EQ(pixel(0, 10), rgb565(Backdrop));
            EXPECT_EQ(pixel(1, 10), rgb565(Backdrop));
            const uint32_t own[10] = {2, 2, 2, 5, 5, 5, 8, 8, 8, 11};
            for (int x = 2; x < 12; ++x) EXPECT_EQ(pixel(x, 10), rgb565(ramp(index(own[x - 2] + 4)))) << x;
        }
    }
}

TEST(Sprites, ObjWindowUsesRotationScalingGeometry) {
    setUp(0x8000);  // OBJ window on, OBJ layer off
    palette(0, Backdrop);
    for (uint32_t u = 0; u < 4; ++u) solidUnit16(u, 1);
    oamGroup(0, 0x100, 0, 0, 0x100);
    oamEntry(0, (2u << 10) | 0x0300 | 40, (1u << 14) | 100, 0);  // 16 x 16 double size: box 32 x 32
    reg(Shadow::WINOUT, 0x0000);  // outside and OBJ window: backdrop only
    line(50);
    LayerPixel* objWindow = videoLayerLine(LineObjWindow);
    for (int x = 96; x < 136; ++x) EXPECT_EQ(objWindow[x], (x >= 108 && x < 124) ? 1u : PixelTransparent) << x;
}

TEST(Sprites, VerticalMosaicOfRotationScalingSpritesUsesTheBlockRow) {
    setUp(0x1040);
    for (uint32_t r = 0; r < 8; ++r) vram32(SpriteTiles + r * 4, (r + 1) * 0x11111111u);  // row r: index r + 1
    oamGroup(1, 0x100, 0, 0, 0x100);
    reg(Shadow::MOSAIC, 0x3000);  // v = 4
    oamEntry(0, 0x1000 | 0x0100 | 20, (1u << 9) | 40, 0);  // 8 x 8, group 1, not double
    for (uint32_t t = 0; t < 8; ++t) {
        line(20 + t);
        EXPECT_EQ(pixel(43, 20 + t), rgb565(ramp((t & ~3u) + 1))) << t;
    }
}

TEST(Sprites, MosaicCounterOfRotationScalingSpritesByColourMode) {
    // 8 x 8 sprite, double size, identity: box columns 0..15 on screen 20..35, texels at 24..31
    // (column c of the sprite has index c + 1); h = 3. The 16-colour sprite advances the counter
    // at every box pixel, the 256-colour one only where a texel lies inside the sprite.
    struct Case {
        uint32_t colour256;
        uint32_t expected[16];  // index shown at screen 20..35, 0: backdrop
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 3, 3, 3, 6, 6, 6, 0, 0, 0, 0}},
        {0x2000, {0, 0, 0, 0, 1, 1, 1, 4, 4, 4, 7, 7, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        setUp(0x1040);
        columnUnit(0);
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t col = 0; col < 8; ++col) Vram[SpriteTiles + 64 + r * 8 + col] = static_cast<uint8_t>(col + 1);
        oamGroup(0, 0x100, 0, 0, 0x100);
        reg(Shadow::MOSAIC, 0x0200);
        oamEntry(0, c.colour256 | 0x1000 | 0x0300 | 10, 20, c.colour256 ? 2 : 0);  // 256 colours: units 2, 3
        line(14);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(pixel(20 + i, 14), rgb565(c.expected[i] ? ramp(c.expected[i]) : Backdrop)) << c.colour256 << " " << i;
    }
}

// OAM changes between two lines of a frame (stores straight into OAM, as DMA
// and the CPU's block stores make them) show from the very next line.
TEST(Sprites, OamWrittenBetweenLinesShowsOnTheNextLine) {
    struct Step {
        uint32_t a0, a1;  // entry 5 before line 41
        bool shownAt40;   // column 40 of line 41 shows the sprite
    };
    const Step steps[] = {
        {0x0200 | 40, 40, false},           // hidden
        {40, 40, true},                     // shown: 8 x 8 at (40, 40)
        {40, 100, false},                   // moved right
        {36 | (1u << 14), 40, true},       // 16 x 8 from line 36
        {42, 40, false},                    // moved down below line 41
        {0x0800 | 40, 40, false},           // OBJ window mode is not drawn on the OBJ line
        {(3u << 14) | 40, 40, false},       // shape 3 is never drawn
        {0x0100 | 40, 40, true},            // rotation/scaling (group 0, zero parameters)
        {0x0100 | 0x0200 | 30, 28, true},   // double size: a 16 x 16 box from (28, 30)
    };
    setUp(0x1040);
    std::memset(Vram + SpriteTiles, 0x44, 0x8000);  // every unit solid index 4
    oamGroup(0, 0, 0, 0, 0);
    for (const Step& s : steps) {
        line(40);
        oamEntry(5, s.a0, s.a1, 0);
        line(41);
        EXPECT_EQ(pixel(40, 41), rgb565(s.shownAt40 ? ramp(4) : Backdrop)) << std::hex << s.a0 << " " << s.a1;
    }
}
