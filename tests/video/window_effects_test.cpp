// Windows and colour effects: horizontal spans, the vertical test, control
// byte precedence, the OBJ window, alpha blending, brighten and darken, and
// the semi-transparent sprite rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "video/video_scene.h"
#include "video/window_effects.h"

using namespace scene;

namespace {

constexpr uint32_t ColourA = colour(20, 10, 31);  // BG0
constexpr uint32_t ColourB = colour(31, 31, 3);   // BG1
constexpr uint32_t Backdrop = colour(5, 10, 20);

// BG0 (priority 0) and BG1 (priority 1) cover the screen; DISPCNT still 0.
void twoBackgrounds() {
    // start() leaves DISPCNT at 0 with a cleared frame, so each test can set its other registers
    // first and switch the layers on last.
    start();
    palette(0, Backdrop);
    // Index 1 of palette banks 1 and 2. The map entries below select those banks in bits 12 to 15,
    // so one shared solid tile appears as ColourA on BG0 and as ColourB on BG1.
    palette(16 + 1, ColourA);
    palette(32 + 1, ColourB);
    solidTile16(0, 1, 1);
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 32; ++c) {
            mapEntry(0x800, c, r, (1 << 12) | 1);
            mapEntry(0x1000, c, r, (2 << 12) | 1);
        }
    // The screen block numbers match the map bases filled above: 1 * 0x800 for BG0 and 2 * 0x800
    // for BG1. The low bits hold the priority, 0 for BG0 and 1 for BG1, so BG0 hides BG1 unless a
    // window or an effect intervenes.
    reg(Shadow::BG0CNT, 1 << 8);
    reg(Shadow::BG1CNT, (2 << 8) | 1);
    // This rewrites all 128 OAM entries, so a test must place its own sprite after calling
    // twoBackgrounds().
    hideAllSprites();
}

}  // namespace

TEST(Windows, HorizontalSpans) {
    struct Case {
        uint32_t x1, x2;
        int first, end;  // inside: first <= x < end
    };
    // The cases are a plain span, a wrapped span whose right part starts off screen at 240 and
    // leaves only 0..15, equal edges that give an empty span, an exact full line, and an X2 of 255
    // that is cut at column 240.
    const Case cases[] = {{16, 32, 16, 32}, {240, 16, 0, 16}, {64, 64, 0, 0}, {0, 240, 0, 240}, {0, 255, 0, 240}};
    for (const Case& c : cases) {
        testMachineStart();
        reg(Shadow::WIN1H, (c.x1 << 8) | c.x2);
        // No line is rendered here: writing WIN1H has to fill the table by itself.
        for (int x = 0; x < 240; ++x) ASSERT_EQ(WindowSpan[1][x], x >= c.first && x < c.end) << c.x1 << " " << x;
    }
    // X1 > X2 inside the screen: the span wraps around both edges.
    reg(Shadow::WIN0H, (200 << 8) | 10);
    // The four columns sit on or beside the edges: X2 = 10 is the first column outside, X1 = 200
    // the first one inside again.
    EXPECT_EQ(WindowSpan[0][5], 1);
    EXPECT_EQ(WindowSpan[0][10], 0);
    EXPECT_EQ(WindowSpan[0][199], 0);
    EXPECT_EQ(WindowSpan[0][200], 1);
}

TEST(Windows, VerticalTest) {
    struct Case {
        uint32_t top, bottom;
        bool (*inside)(uint32_t y);
    };
    const Case cases[] = {
        {240, 240, [](uint32_t) { return true; }},
        {232, 232, [](uint32_t) { return true; }},
        {231, 231, [](uint32_t) { return false; }},
        {80, 80, [](uint32_t) { return false; }},
        {160, 16, [](uint32_t y) { return y < 16 || y >= 160; }},
        {10, 20, [](uint32_t y) { return y >= 10 && y < 20; }},
    };
    for (const Case& c : cases) {
        testMachineStart();
        reg(Shadow::DISPCNT, 0x2000);
        reg(Shadow::WIN0V, (c.top << 8) | c.bottom);
        // The loop runs over all 228 values of VCOUNT, including the lines past 159 that are not
        // displayed.
        for (uint32_t y = 0; y < 228; ++y) {
            CpuState.IoShadow[Shadow::VCOUNT] = y;
            ASSERT_EQ(videoWindowCoversLine(0), c.inside(y)) << c.top << " " << c.bottom << " " << y;
        }
        reg(Shadow::DISPCNT, 0x0000);  // a disabled window covers nothing
        // VCOUNT is still 227, a line that the 240/240, 232/232 and 160/16 windows cover, so in
        // those cases only the cleared enable bit can make the result false.
        EXPECT_FALSE(videoWindowCoversLine(0));
    }
}

TEST(Windows, RectangleSelectsLayersInsideAndOutside) {
    twoBackgrounds();
    reg(Shadow::WIN0H, (16 << 8) | 32);
    reg(Shadow::WIN0V, (10 << 8) | 20);
    reg(Shadow::WININ, 0x02);   // BG1 only
    reg(Shadow::WINOUT, 0x01);  // BG0 only
    reg(Shadow::DISPCNT, 0x2300);
    // No line has been drawn yet, so the register writes alone must have selected the windowed
    // renderer.
    ASSERT_EQ(renderLine, renderMode0Windowed);
    // These lines lie on both sides of each horizontal edge: 9 and 20 are just outside, 10 and 19
    // just inside.
    for (uint32_t y : {9u, 10u, 19u, 20u}) {
        line(y);
        for (uint32_t x = 0; x < 240; ++x) {
            const bool inside = y >= 10 && y < 20 && x >= 16 && x < 32;
            ASSERT_EQ(pixel(x, y), rgb565(inside ? ColourB : ColourA)) << x << "," << y;
        }
    }
}

TEST(Windows, Win0BeatsWin1AndTheObjWindowBeatsBoth) {
    twoBackgrounds();
    solidTile16(0x10000, 3, 1);
    oamEntry(0, (2u << 10) | 50, 20, 3);  // OBJ-window sprite, 8 x 8 at (20, 50)
    reg(Shadow::WIN0H, (16 << 8) | 32);
    reg(Shadow::WIN1H, (24 << 8) | 48);
    // Equal edges of 240 cover every line, as VerticalTest checks, so only the horizontal spans of
    // WIN0 and WIN1 matter here.
    reg(Shadow::WIN0V, (240 << 8) | 240);
    reg(Shadow::WIN1V, (240 << 8) | 240);
    reg(Shadow::WININ, (0x00 << 8) | 0x02);  // WIN1: backdrop only; WIN0: BG1
    reg(Shadow::WINOUT, (0x00 << 8) | 0x01);  // OBJ window: backdrop only; outside: BG0
    reg(Shadow::DISPCNT, 0xE300);
    line(52);
    // WIN0 spans columns 16..31 and WIN1 spans 24..47. Column 28 therefore lies in both, column 40
    // in WIN1 only, and column 48 is the first one past them.
    EXPECT_EQ(pixel(5, 52), rgb565(ColourA));
    EXPECT_EQ(pixel(17, 52), rgb565(ColourB));
    EXPECT_EQ(pixel(20, 52), rgb565(Backdrop));  // OBJ window over WIN0
    EXPECT_EQ(pixel(27, 52), rgb565(Backdrop));
    EXPECT_EQ(pixel(28, 52), rgb565(ColourB));   // WIN0 over WIN1
    EXPECT_EQ(pixel(40, 52), rgb565(Backdrop));  // WIN1 alone
    EXPECT_EQ(pixel(48, 52), rgb565(ColourA));
    line(60);  // the OBJ-window sprite does not cross this line
    EXPECT_EQ(pixel(20, 60), rgb565(ColourB));
}

TEST(Effects, AlphaBlendOfTwoBackgrounds) {
    twoBackgrounds();
    // The low byte weights the first target (12) and the high byte the second (4), both in
    // sixteenths.
    reg(Shadow::BLDALPHA, (4 << 8) | 12);
    reg(Shadow::BLDCNT, 0x0241);  // BG0 first, BG1 second, alpha
    reg(Shadow::DISPCNT, 0x0300);
    ASSERT_EQ(renderLine, renderMode0Effects);
    // Each product is shifted before the sum. Green shows the difference: 120 >> 4 plus 124 >> 4
    // is 7 + 7 = 14, while shifting the sum 244 once would give 15.
    line(0);
    // Red (20*12 >> 4) + (31*4 >> 4) = 15 + 7; green 7 + 7; blue 23 + 0.
    EXPECT_EQ(pixel(0, 0), rgb565(colour(22, 14, 23)));
    reg(Shadow::BLDCNT, 0x0441);  // second target BG2: not below, no blend
    line(1);
    EXPECT_EQ(pixel(0, 1), rgb565(ColourA));
}

TEST(Effects, BrightenWithAllFirstTargetsSaturatesAtSixteen) {
    // Both values must give white: a coefficient above 16 acts as 16, and at 16 the whole distance
    // to 31 is added to each component.
    for (uint32_t evy : {16u, 31u}) {
        twoBackgrounds();
        reg(Shadow::BLDY, evy);
        reg(Shadow::BLDCNT, 0x00BF);
        reg(Shadow::DISPCNT, 0x0300);
        line(0);
        EXPECT_EQ(pixel(0, 0), 0xFFFF) << evy;
    }
    twoBackgrounds();
    reg(Shadow::BLDY, 4);
    reg(Shadow::BLDCNT, 0x0081);
    reg(Shadow::DISPCNT, 0x0300);
    line(0);
    // 20 + (11*4 >> 4) = 22; 10 + (21*4 >> 4) = 15; 31 stays.
    EXPECT_EQ(pixel(0, 0), rgb565(colour(22, 15, 31)));
}

TEST(Effects, DarkenAndBackdropBlendedWithItself) {
    twoBackgrounds();
    reg(Shadow::BLDY, 8);
    reg(Shadow::BLDCNT, 0x00C1);
    reg(Shadow::DISPCNT, 0x0300);
    line(0);
    // 20 - 10, 10 - 5, 31 - 15.
    EXPECT_EQ(pixel(0, 0), rgb565(colour(10, 5, 16)));

    // Setting up again clears the darkening scene. With no layer enabled the backdrop is the only
    // colour, and it is both first target (bit 5) and second target (bit 13).
    twoBackgrounds();
    reg(Shadow::BLDALPHA, 0x1010);
    reg(Shadow::BLDCNT, 0x2000 | 0x40 | 0x21);
    reg(Shadow::DISPCNT, 0x0000);
    line(0);
    // Both weights are 16, so each component doubles: 5 becomes 10, 10 becomes 20, and 20 would
    // become 40 but stops at 31.
    EXPECT_EQ(pixel(0, 0), rgb565(colour(10, 20, 31)));
}

TEST(Effects, WindowControlBitFiveGatesTheEffect) {
    twoBackgrounds();
    reg(Shadow::BLDY, 16);
    reg(Shadow::BLDCNT, 0x0081);
    reg(Shadow::WIN0H, (0 << 8) | 100);
    reg(Shadow::WIN0V, (240 << 8) | 240);
    // Bits 0 to 4 let the layers through and bit 5 allows the effect. Column 50 thus keeps plain
    // ColourA, while column 150, outside the window, is brightened by 16 to white.
    reg(Shadow::WININ, 0x1F);   // no effects inside
    reg(Shadow::WINOUT, 0x3F);
    reg(Shadow::DISPCNT, 0x2300);
    line(0);
    EXPECT_EQ(pixel(50, 0), rgb565(ColourA));
    EXPECT_EQ(pixel(150, 0), 0xFFFF);
}

TEST(Effects, SemiTransparentSpriteBlendsEvenWithoutTheEffectBit) {
    twoBackgrounds();
    solidTile16(0x10000, 3, 1);
    objPalette(1, colour(30, 2, 20));
    oamEntry(0, (1u << 10) | 10, 10, 3);
    reg(Shadow::BLDCNT, 0x0200);  // BG1 second target, effect mode 0
    reg(Shadow::BLDALPHA, 0x0808);
    reg(Shadow::WIN0H, 240);       // 0..239
    reg(Shadow::WIN0V, (240 << 8) | 240);
    reg(Shadow::WININ, 0x12);      // BG1 and OBJ, no effects
    reg(Shadow::DISPCNT, 0x3300);
    line(12);
    // (30*8 >> 4) + (31*8 >> 4) = 15 + 15; 1 + 15; 10 + 1.
    EXPECT_EQ(pixel(12, 12), rgb565(colour(30, 16, 11)));
    EXPECT_EQ(pixel(30, 12), rgb565(ColourB));

    // Not over a second target but OBJ a first target: brighten by EVY.
    reg(Shadow::BLDY, 16);
    reg(Shadow::BLDCNT, 0x0090);
    // BG0 is now let in and lies under the sprite, which wins at equal priority 0. BG0 is no first
    // target, so column 30 shows it unchanged.
    reg(Shadow::WININ, 0x13);
    line(12);
    EXPECT_EQ(pixel(12, 12), 0xFFFF);
    EXPECT_EQ(pixel(30, 12), rgb565(ColourA));
}

TEST(Effects, BlendOperationsOnWords) {
    // Bit 15 is set on purpose: the results below keep the upper 16 bits of the top word but drop
    // this one.
    const LayerPixel top = 0x05010000u | 0x8000 | colour(31, 16, 1);
    EXPECT_EQ(blendDarken(top, 1), 0x05010000u | colour(30, 15, 1));
    EXPECT_EQ(blendBrighten(top, 8), 0x05010000u | colour(31, 23, 16));
    EXPECT_EQ(blendAlpha(top, colour(31, 31, 31), 16, 16), 0x05010000u | colour(31, 31, 31));
    // A transparent top word comes back unchanged, whatever the second colour and the weights are.
    EXPECT_EQ(blendAlpha(PixelTransparent | 0x1234, colour(31, 31, 31), 16, 16), PixelTransparent | 0x1234);
    EXPECT_EQ(blendAlpha(colour(10, 10, 10), colour(10, 10, 10), 20, 0), colour(10, 10, 10));  // EVA 20 acts as 16
}

TEST(Effects, BlendOperationsFollowThePerComponentFormulaForEveryCoefficient) {
    auto component = [](uint32_t c, int shift) { return (c >> shift) & 31; };
    auto coefficient = [](uint32_t e) { return e > 16 ? 16u : e; };
    // The fixed seed makes each run test the same colours; the unsigned arithmetic wraps modulo
    // 2^32.
    uint32_t seed = 1;
    for (int round = 0; round < 400; ++round) {
        seed = seed * 1664525u + 1013904223u;
        // Bits 15 and 31 are cleared, but the rest of the upper half stays random, which lets the
        // checks below show that the blends preserve it.
        const uint32_t top = (seed & 0xFFFF7FFFu) & ~0x80000000u;
        seed = seed * 1664525u + 1013904223u;
        const uint32_t second = seed & 0x7FFF;
        for (uint32_t e = 0; e < 32; ++e) {
            // For a fixed e, 32 consecutive rounds take f through all 32 values, so the 400 rounds
            // meet every pair of coefficients at least 12 times.
            const uint32_t f = (e * 7 + round) & 31;
            uint32_t alpha = 0, bright = 0, dark = 0;
            for (int shift = 0; shift <= 10; shift += 5) {
                const uint32_t t = component(top, shift), s = component(second, shift);
                const uint32_t a = std::min(31u, ((t * coefficient(e)) >> 4) + ((s * coefficient(f)) >> 4));
                const uint32_t b = std::min(31u, t + (((31 - t) * coefficient(e)) >> 4));
                const uint32_t d = t - ((t * coefficient(e)) >> 4);
                alpha |= a << shift;
                bright |= b << shift;
                dark |= d << shift;
            }
            const uint32_t high = top & 0xFFFF0000u;
            ASSERT_EQ(blendAlpha(top, second, e, f), high | alpha) << std::hex << top << " " << second << " " << e;
            ASSERT_EQ(blendBrighten(top, e), high | bright) << std::hex << top << " " << e;
            ASSERT_EQ(blendDarken(top, e), high | dark) << std::hex << top << " " << e;
        }
    }
}

// Brighten and darken of a whole line of different colours, for every EVY,
// with no window (effects renderer) and inside a window over the whole line.
TEST(Effects, BrightenAndDarkenEveryColumnForEveryCoefficient) {
    const auto shade = [](uint32_t c, bool darken, uint32_t evy) {
        const uint32_t k = std::min(evy, 16u);
        uint32_t out = 0;
        for (int shift = 0; shift <= 10; shift += 5) {
            const uint32_t q = (c >> shift) & 31;
            out |= (darken ? q - ((q * k) >> 4) : q + (((31 - q) * k) >> 4)) << shift;
        }
        return out;
    };
    // The odd multipliers take each component through all 32 levels within any 32 consecutive
    // indices.
    const auto paletteColour = [](uint32_t i) { return colour((i * 7) & 31, (i * 13 + 3) & 31, (i * 5 + 11) & 31); };
    for (bool windowed : {false, true}) {
        start();
        // BG0, 256 colours: screen column x shows palette index x + 1.
        for (uint32_t i = 1; i < 256; ++i) palette(i, paletteColour(i));
        // Tile t holds indices (t - 1) * 8 + 1 to t * 8, so tile 30 ends at 240. They fit in a
        // byte and never reach 0, which would be transparent.
        for (uint32_t t = 1; t <= 30; ++t)
            for (uint32_t p = 0; p < 8; ++p)
                for (uint32_t r = 0; r < 8; ++r) Vram[t * 64 + r * 8 + p] = static_cast<uint8_t>((t - 1) * 8 + p + 1);
        for (uint32_t c = 0; c < 30; ++c) mapEntry(0x800, c, 0, c + 1);
        reg(Shadow::BG0CNT, 0x80 | (1 << 8));
        hideAllSprites();
        reg(Shadow::WIN0H, 240);
        reg(Shadow::WIN0V, (240 << 8) | 240);
        reg(Shadow::WININ, 0x3F);
        // Nothing is shown outside the window, so a column wrongly left out of the span would lose
        // BG0 and fail the comparison.
        reg(Shadow::WINOUT, 0x00);
        for (bool darken : {false, true})
            for (uint32_t evy = 0; evy < 32; ++evy) {
                reg(Shadow::BLDY, evy);
                reg(Shadow::BLDCNT, darken ? 0xC1 : 0x81);
                // The window registers are set in both passes; bit 13 here decides whether they
                // take part.
                reg(Shadow::DISPCNT, windowed ? 0x2100 : 0x0100);
                line(0);
                for (uint32_t x = 0; x < 240; ++x)
                    ASSERT_EQ(pixel(x, 0), rgb565(shade(paletteColour(x + 1), darken, evy)))
                        << windowed << " " << darken << " " << evy << " " << x;
            }
    }
}

// Alpha blending of a background with a sprite below it: the second layer is
// the sprite where one lies between the top and the next background.
TEST(Effects, AlphaBlendWithASpriteAsTheSecondLayer) {
    const uint32_t spriteColour = colour(2, 30, 14);
    const auto half = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int shift = 0; shift <= 10; shift += 5)
            out |= std::min(((((a >> shift) & 31) * 8) >> 4) + ((((b >> shift) & 31) * 8) >> 4), 31u) << shift;
        return out;
    };
    for (bool windowed : {false, true}) {
        twoBackgrounds();
        solidTile16(0x10000, 3, 1);
        objPalette(1, spriteColour);
        // Here bit 10 belongs to the third attribute and means priority 1, not semi-transparency.
        // BG1 has priority 1 too, and a sprite lies above a background of equal priority.
        oamEntry(0, 10, 10, (1u << 10) | 3);  // 8 x 8 at (10, 10), priority 1: between BG0 and BG1
        reg(Shadow::BLDALPHA, 0x0808);
        reg(Shadow::BLDCNT, 0x1000 | 0x40 | 0x01);  // BG0 over OBJ, alpha
        reg(Shadow::WIN0H, 240);
        reg(Shadow::WIN0V, (240 << 8) | 240);
        reg(Shadow::WININ, 0x3F);
        reg(Shadow::DISPCNT, windowed ? 0x3300 : 0x1300);
        line(12);
        // With both weights at 8, red is 10 + 1 = 11, green 5 + 15 = 20 and blue 15 + 7 = 22.
        EXPECT_EQ(pixel(12, 12), rgb565(half(ColourA, spriteColour))) << windowed;
        EXPECT_EQ(pixel(30, 12), rgb565(ColourA)) << windowed;  // BG1 below: not a second target
    }
}
