// The 5 x 7 text: the font table, glyph placement at exact pixels, the wrap
// past the row end, the substitution of unprintable characters, and the
// clipping at every edge of the target buffer.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "frontend/text.h"

namespace {

constexpr uint16_t Ink = 0xF81F;
constexpr uint16_t Paper = 0x1234;

struct Canvas {
    int pitch, rows;
    std::vector<uint16_t> pixels;  // with a guard row of Paper above and below
    Canvas(int p, int r) : pitch(p), rows(r), pixels(size_t(p) * (r + 2), Paper) {}
    uint16_t* buffer() { return pixels.data() + pitch; }
    uint16_t at(int x, int y) const { return pixels[size_t(y + 1) * pitch + x]; }
    bool guardsUntouched() const {
        for (int x = 0; x < pitch; ++x)
            if (pixels[x] != Paper || pixels[size_t(rows + 1) * pitch + x] != Paper) return false;
        return true;
    }
};

bool glyphBit(char ch, int row, int column) {
    return (Font5x7[(ch - FontFirstChar) * FontRows + row] >> (4 - column)) & 1;
}

// Whether the canvas shows exactly the glyph of ch in its 5 x 7 cell at (x, y).
::testing::AssertionResult showsGlyph(const Canvas& c, char ch, int x, int y) {
    for (int r = 0; r < FontRows; ++r)
        for (int col = 0; col < FontColumns; ++col) {
            const uint16_t want = glyphBit(ch, r, col) ? Ink : Paper;
            if (c.at(x + col, y + r) != want)
                return ::testing::AssertionFailure() << "'" << ch << "' at (" << x << ", " << y << "): pixel (" << col
                                                     << ", " << r << ") is " << c.at(x + col, y + r);
        }
    return ::testing::AssertionSuccess();
}

int inkCount(const Canvas& c) {
    int n = 0;
    for (int y = 0; y < c.rows; ++y)
        for (int x = 0; x < c.pitch; ++x) n += c.at(x, y) == Ink;
    return n;
}

TEST(Font, EveryGlyphUsesOnlyFiveColumnsAndPrintableOnesDiffer) {
    std::set<std::vector<uint8_t>> seen;
    for (int g = 0; g < FontGlyphs; ++g) {
        std::vector<uint8_t> rows(Font5x7.begin() + g * FontRows, Font5x7.begin() + (g + 1) * FontRows);
        for (uint8_t r : rows) EXPECT_EQ(r & 0xE0, 0) << "glyph " << g + FontFirstChar;
        const bool blank = std::all_of(rows.begin(), rows.end(), [](uint8_t r) { return r == 0; });
        EXPECT_EQ(blank, g == 0) << "only the space is blank, glyph " << g + FontFirstChar;
        EXPECT_TRUE(seen.insert(rows).second) << "glyph " << g + FontFirstChar << " repeats another";
    }
}

TEST(Text, GlyphsGoSixPixelsApartAndClearBitsLeaveTheBuffer) {
    Canvas c(240, 20);
    EXPECT_EQ(drawTextPitched(3, 4, "Ag|", Ink, c.buffer(), 240, 20), 21);
    EXPECT_TRUE(showsGlyph(c, 'A', 3, 4));
    EXPECT_TRUE(showsGlyph(c, 'g', 9, 4));
    EXPECT_TRUE(showsGlyph(c, '|', 15, 4));
    int expected = 0;
    for (char ch : {'A', 'g', '|'})
        for (int r = 0; r < FontRows; ++r)
            for (int col = 0; col < FontColumns; ++col) expected += glyphBit(ch, r, col);
    EXPECT_EQ(inkCount(c), expected);
}

TEST(Text, ACharacterBeyondPitchMinusTwelveSendsTheNextNineRowsLower) {
    Canvas c(240, 30);
    // 'A' at 224, 'B' at 230 (past 228), 'C' at column 2 nine rows lower, 'D' six to its right.
    EXPECT_EQ(drawTextPitched(224, 1, "ABCD", Ink, c.buffer(), 240, 30), 14);
    EXPECT_TRUE(showsGlyph(c, 'A', 224, 1));
    EXPECT_TRUE(showsGlyph(c, 'B', 230, 1));
    EXPECT_TRUE(showsGlyph(c, 'C', 2, 10));
    EXPECT_TRUE(showsGlyph(c, 'D', 8, 10));
    // A character starting exactly at pitch - 12 does not wrap.
    Canvas d(240, 30);
    EXPECT_EQ(drawTextPitched(222, 0, "AB", Ink, d.buffer(), 240, 30), 234);
    EXPECT_TRUE(showsGlyph(d, 'A', 222, 0));
    EXPECT_TRUE(showsGlyph(d, 'B', 228, 0));
}

TEST(Text, UnprintableCharactersAreDrawnAsHash) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {{"a\nb", "a#b"}, {"\x01\x1F", "##"}, {"\x80\xFF", "##"}, {"~\x7F", "~\x7F"}};
    for (const Case& k : cases)
        for (bool pitched : {false, true}) {
            Canvas got(240, 10), want(240, 10);
            if (pitched)
                drawTextPitched(0, 0, k.text, Ink, got.buffer(), 240, 10);
            else
                drawText(0, 0, k.text, Ink, got.buffer(), 10);
            drawTextPitched(0, 0, k.shown, Ink, want.buffer(), 240, 10);
            EXPECT_EQ(got.pixels, want.pixels) << "case " << k.shown << (pitched ? " pitched" : "");
        }
}

TEST(Text, DrawTextUsesTheDisplayWidthAsPitch) {
    Canvas a(240, 20), b(240, 20);
    EXPECT_EQ(drawText(230, 0, "XY", Ink, a.buffer(), 20), 8);
    drawTextPitched(230, 0, "XY", Ink, b.buffer(), 240, 20);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_TRUE(showsGlyph(a, 'Y', 2, 9));
}

TEST(Text, GlyphPixelsOutsideTheBufferAreNotWritten) {
    // The right edge: a glyph at column 237 keeps its columns 237 to 239 and
    // does not spill into the start of the next row.
    {
        Canvas c(240, 20);
        drawTextPitched(237, 2, "M", Ink, c.buffer(), 240, 20);
        for (int r = 0; r < FontRows; ++r) {
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(c.at(237 + col, 2 + r), glyphBit('M', r, col) ? Ink : Paper);
            for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, 3 + r), Paper) << "row " << 3 + r << " column " << x;
        }
    }
    // The bottom: a glyph on the last three rows keeps its top three rows only.
    {
        Canvas c(240, 10);
        drawTextPitched(10, 7, "H", Ink, c.buffer(), 240, 10);
        EXPECT_TRUE(c.guardsUntouched());
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 5; ++col) EXPECT_EQ(c.at(10 + col, 7 + r), glyphBit('H', r, col) ? Ink : Paper);
    }
    // Above the top and left of the first column.
    {
        Canvas c(240, 10);
        drawTextPitched(-2, -3, "H", Ink, c.buffer(), 240, 10);
        EXPECT_TRUE(c.guardsUntouched());
        for (int r = 3; r < FontRows; ++r)
            for (int col = 2; col < 5; ++col)
                EXPECT_EQ(c.at(col - 2, r - 3), glyphBit('H', r, col) ? Ink : Paper);
        EXPECT_EQ(c.at(239, 0), Paper);
    }
    // A text whose wrap runs below the last row: nothing past the buffer.
    {
        Canvas c(240, 13);
        const char* text = "FPS=12000/Speed=20100%/State:THUMB/VMode:5";  // 42 characters
        EXPECT_EQ(drawTextPitched(0, 0, text, Ink, c.buffer(), 240, 13), 18);
        EXPECT_TRUE(c.guardsUntouched());
        EXPECT_TRUE(showsGlyph(c, 'F', 0, 0));
        EXPECT_TRUE(showsGlyph(c, 'o', 222, 0));
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 5; ++col) {
                EXPECT_EQ(c.at(6 + col, 9 + r), glyphBit(':', r, col) ? Ink : Paper);
                EXPECT_EQ(c.at(12 + col, 9 + r), glyphBit('5', r, col) ? Ink : Paper);
            }
    }
}

TEST(Text, AnEmptyTextDrawsNothingAndKeepsX) {
    Canvas c(240, 10);
    EXPECT_EQ(drawTextPitched(17, 2, "", Ink, c.buffer(), 240, 10), 17);
    EXPECT_EQ(inkCount(c), 0);
}

}  // namespace
