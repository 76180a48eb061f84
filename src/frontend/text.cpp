// The 5 x 7 font, written out as pictures and packed at compile time, and the
// text drawing routines.
#include "frontend/text.h"

#include <array>
#include <cstddef>

#include "platform/display.h"

namespace {

// Each glyph: seven rows of five pixels, '#' set, '.' clear, rows separated by '|'.
constexpr const char* GlyphPictures[FontGlyphs] = {
    ".....|.....|.....|.....|.....|.....|.....",  // space
    "..#..|..#..|..#..|..#..|..#..|.....|..#..",  // !
    ".#.#.|.#.#.|.....|.....|.....|.....|.....",  // "
    ".#.#.|.#.#.|#####|.#.#.|#####|.#.#.|.#.#.",  // #
    "..#..|.####|#.#..|.###.|..#.#|####.|..#..",  // $
    "##...|##..#|...#.|..#..|.#...|#..##|...##",  // %
    ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#",  // &
    "..#..|..#..|.#...|.....|.....|.....|.....",  // '
    "...#.|..#..|.#...|.#...|.#...|..#..|...#.",  // (
    ".#...|..#..|...#.|...#.|...#.|..#..|.#...",  // )
    ".....|..#..|#.#.#|.###.|#.#.#|..#..|.....",  // *
    ".....|..#..|..#..|#####|..#..|..#..|.....",  // +
    ".....|.....|.....|.....|.##..|..#..|.#...",  // ,
    ".....|.....|.....|#####|.....|.....|.....",  // -
    ".....|.....|.....|.....|.....|.##..|.##..",  // .
    ".....|....#|...#.|..#..|.#...|#....|.....",  // /
    ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.",  // 0
    "..#..|.##..|..#..|..#..|..#..|..#..|.###.",  // 1
    ".###.|#...#|....#|...#.|..#..|.#...|#####",  // 2
    "#####|...#.|..#..|...#.|....#|#...#|.###.",  // 3
    "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.",  // 4
    "#####|#....|####.|....#|....#|#...#|.###.",  // 5
    "..##.|.#...|#....|####.|#...#|#...#|.###.",  // 6
    "#####|....#|...#.|..#..|.#...|.#...|.#...",  // 7
    ".###.|#...#|#...#|.###.|#...#|#...#|.###.",  // 8
    ".###.|#...#|#...#|.####|....#|...#.|.##..",  // 9
    ".....|.##..|.##..|.....|.##..|.##..|.....",  // :
    ".....|.##..|.##..|.....|.##..|..#..|.#...",  // ;
    "...#.|..#..|.#...|#....|.#...|..#..|...#.",  // <
    ".....|.....|#####|.....|#####|.....|.....",  // =
    ".#...|..#..|...#.|....#|...#.|..#..|.#...",  // >
    ".###.|#...#|....#|...#.|..#..|.....|..#..",  // ?
    ".###.|#...#|....#|.##.#|#.#.#|#.#.#|.###.",  // @
    ".###.|#...#|#...#|#####|#...#|#...#|#...#",  // A
    "####.|#...#|#...#|####.|#...#|#...#|####.",  // B
    ".###.|#...#|#....|#....|#....|#...#|.###.",  // C
    "###..|#..#.|#...#|#...#|#...#|#..#.|###..",  // D
    "#####|#....|#....|####.|#....|#....|#####",  // E
    "#####|#....|#....|####.|#....|#....|#....",  // F
    ".###.|#...#|#....|#.###|#...#|#...#|.####",  // G
    "#...#|#...#|#...#|#####|#...#|#...#|#...#",  // H
    ".###.|..#..|..#..|..#..|..#..|..#..|.###.",  // I
    "..###|...#.|...#.|...#.|...#.|#..#.|.##..",  // J
    "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#",  // K
    "#....|#....|#....|#....|#....|#....|#####",  // L
    "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#",  // M
    "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#",  // N
    ".###.|#...#|#...#|#...#|#...#|#...#|.###.",  // O
    "####.|#...#|#...#|####.|#....|#....|#....",  // P
    ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#",  // Q
    "####.|#...#|#...#|####.|#.#..|#..#.|#...#",  // R
    ".####|#....|#....|.###.|....#|....#|####.",  // S
    "#####|..#..|..#..|..#..|..#..|..#..|..#..",  // T
    "#...#|#...#|#...#|#...#|#...#|#...#|.###.",  // U
    "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..",  // V
    "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#.",  // W
    "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#",  // X
    "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..",  // Y
    "#####|....#|...#.|..#..|.#...|#....|#####",  // Z
    ".###.|.#...|.#...|.#...|.#...|.#...|.###.",  // [
    ".....|#....|.#...|..#..|...#.|....#|.....",  // backslash
    ".###.|...#.|...#.|...#.|...#.|...#.|.###.",  // ]
    "..#..|.#.#.|#...#|.....|.....|.....|.....",  // ^
    ".....|.....|.....|.....|.....|.....|#####",  // _
    ".#...|..#..|...#.|.....|.....|.....|.....",  // `
    ".....|.....|.###.|....#|.####|#...#|.####",  // a
    "#....|#....|#.##.|##..#|#...#|#...#|####.",  // b
    ".....|.....|.###.|#....|#....|#...#|.###.",  // c
    "....#|....#|.##.#|#..##|#...#|#...#|.####",  // d
    ".....|.....|.###.|#...#|#####|#....|.###.",  // e
    "..##.|.#..#|.#...|###..|.#...|.#...|.#...",  // f
    ".....|.####|#...#|#...#|.####|....#|.###.",  // g
    "#....|#....|#.##.|##..#|#...#|#...#|#...#",  // h
    "..#..|.....|.##..|..#..|..#..|..#..|.###.",  // i
    "...#.|.....|..##.|...#.|...#.|#..#.|.##..",  // j
    "#....|#....|#..#.|#.#..|##...|#.#..|#..#.",  // k
    ".##..|..#..|..#..|..#..|..#..|..#..|.###.",  // l
    ".....|.....|##.#.|#.#.#|#.#.#|#...#|#...#",  // m
    ".....|.....|#.##.|##..#|#...#|#...#|#...#",  // n
    ".....|.....|.###.|#...#|#...#|#...#|.###.",  // o
    ".....|.....|####.|#...#|####.|#....|#....",  // p
    ".....|.....|.##.#|#..##|.####|....#|....#",  // q
    ".....|.....|#.##.|##..#|#....|#....|#....",  // r
    ".....|.....|.###.|#....|.###.|....#|####.",  // s
    ".#...|.#...|###..|.#...|.#...|.#..#|..##.",  // t
    ".....|.....|#...#|#...#|#...#|#..##|.##.#",  // u
    ".....|.....|#...#|#...#|#...#|.#.#.|..#..",  // v
    ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#.",  // w
    ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#",  // x
    ".....|.....|#...#|#...#|.####|....#|.###.",  // y
    ".....|.....|#####|...#.|..#..|.#...|#####",  // z
    "...#.|..#..|..#..|.#...|..#..|..#..|...#.",  // {
    "..#..|..#..|..#..|..#..|..#..|..#..|..#..",  // |
    ".#...|..#..|..#..|...#.|..#..|..#..|.#...",  // }
    ".....|.....|.#...|#.#.#|...#.|.....|.....",  // ~
    "#####|#####|#####|#####|#####|#####|#####",  // the delete character: a block
};

// Packs the pictures into seven bytes a glyph. 'A' is glyph 65 - 32 = 33, so its rows are bytes
// 231 to 237, and its top row ".###." becomes 01110, or 14.
constexpr std::array<uint8_t, FontGlyphs * FontRows> packFont() {
    std::array<uint8_t, FontGlyphs * FontRows> font{};
    for (int g = 0; g < FontGlyphs; ++g) {
        const char* p = GlyphPictures[g];
        for (int r = 0; r < FontRows; ++r) {
            uint8_t bits = 0;
            // A row takes six characters of the string, five pixels and the separator, hence r *
            // 6. Shifting before adding leaves the leftmost pixel in bit 4, the order drawGlyph
            // reads.
            for (int c = 0; c < FontColumns; ++c) bits = uint8_t(bits << 1 | (p[r * 6 + c] == '#'));
            font[g * FontRows + r] = bits;
        }
    }
    return font;
}

// Every picture is seven rows of five pixels, so a typo cannot shift the table.
constexpr bool picturesWellFormed() {
    // Were a picture missing from the list, its entry would be a null pointer, and reading through
    // that is not a constant expression, so the build would stop there as well.
    for (const char* p : GlyphPictures) {
        // Seven rows of five and six separators make 41 characters, with the separators at 5, 11,
        // 17, 23, 29 and 35. A string too short fails at its terminator inside this loop, one too
        // long at the check after it.
        for (int i = 0; i < 41; ++i) {
            const char ch = p[i];
            const bool separator = i % 6 == 5;
            if (separator ? ch != '|' : (ch != '#' && ch != '.')) return false;
        }
        if (p[41] != '\0') return false;
    }
    return true;
}
static_assert(picturesWellFormed(), "every glyph picture is 7 rows of 5 pixels");

// ch must be 32 to 127, since it indexes the font unchecked; drawTextPitched sees to that. The
// pitch also serves as the buffer's width when columns are clipped.
void drawGlyph(int x, int y, unsigned char ch, uint16_t colour, uint16_t* buffer, int pitch, int rows) {
    const uint8_t* glyph = &Font5x7[(ch - FontFirstChar) * FontRows];
    for (int r = 0; r < FontRows; ++r) {
        const int row = y + r;
        // The row is checked before its address is formed, so the pointer stays within the buffer.
        // A blank row has nothing to draw and is skipped.
        if (row < 0 || row >= rows || glyph[r] == 0) continue;
        uint16_t* line = buffer + static_cast<ptrdiff_t>(row) * pitch;
        for (int c = 0; c < FontColumns; ++c) {
            // Without the column check below, a glyph over the right edge would continue at the
            // left of the next row, since the rows lie end to end in memory.
            const int column = x + c;
            if ((glyph[r] >> (FontColumns - 1 - c)) & 1)
                if (column >= 0 && column < pitch) line[column] = colour;
        }
    }
}

}  // namespace

// The extern declaration in the header gives this constant external linkage, which a constexpr
// variable would not have by itself. Being built at compile time, it is ready before any code
// runs.
constexpr std::array<uint8_t, FontGlyphs * FontRows> Font5x7 = packFont();

int drawTextPitched(int x, int y, const char* text, uint16_t colour, uint16_t* buffer, int pitch, int rows) {
    for (const char* p = text; *p; ++p) {
        // As signed values the bytes 0x80 to 0xFF are negative, so the single test against
        // FontFirstChar turns both them and the control characters into '#'. 127 passes and draws
        // the block. UTF-8 text should go through textAscii first, or an accented letter shows as
        // two '#'.
        const signed char ch = static_cast<signed char>(*p);
        drawGlyph(x, y, ch < FontFirstChar ? '#' : static_cast<unsigned char>(ch), colour, buffer, pitch, rows);
        // The test uses the place of the character just drawn. With a pitch of 240 and text from x
        // = 0, the character at 228 is followed by one at 234; that one is beyond 228, so the next
        // goes to 234 + 12 - 240 = 6, nine rows down.
        if (x > pitch - 12) {
            x = x + 12 - pitch;
            y += 9;
        } else {
            x += 6;
        }
    }
    // Just x comes back, so a caller cannot tell from it whether the text wrapped.
    return x;
}

int drawText(int x, int y, const char* text, uint16_t colour, uint16_t* buffer, int rows) {
    // The buffer must be as wide as the display, because its width is taken as the pitch.
    return drawTextPitched(x, y, text, colour, buffer, displayGetProperties().width, rows);
}

namespace {

// One letter per code point from U+00C0 and from U+0100; a digit stands for
// the longer replacement of that number in Longer.
constexpr const char* LatinC0 = "AAAAAA5CEEEEIIIIDNOOOOOxOUUUUY79aaaaaa6ceeeeiiiidnooooo/ouuuuy8y";
// A letter's place is its code point less 0x100, so the two parts together must hold exactly 128
// characters, and one added or dropped would shift all that follow. U+0132 is at place 50, where
// the '1' stands for "IJ".
constexpr const char* Latin100 =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi12JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo34"
    "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
// Markers start at '1', so the empty first entry just keeps each digit equal to its index.
constexpr const char* Longer[10] = {"", "IJ", "ij", "OE", "oe", "AE", "ae", "Th", "th", "ss"};

// Digits can serve as markers because no letter in the two tables is replaced by a digit. U+00DF
// is at place 31 of LatinC0, a '9', and so adds "ss".
void appendLetters(std::string& out, char letter) {
    if (letter >= '1' && letter <= '9')
        out += Longer[letter - '0'];
    else
        out += letter;
}

}  // namespace

// One pass over the bytes, with i moved past each character as it is dealt with. The result need
// not have the input's length: two bytes may become one letter, or two.
std::string textAscii(const std::string& utf8) {
    std::string out;
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += c < 32 || c == 127 ? TextStandIn : static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of the sequence and its first bits; a stray byte is a character of its own.
        const int length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // The mask keeps the data bits of the first byte and the loop adds six from each byte
        // after it. For 0xC3 0xA9 that is 3, then 3 << 6 | 0x29 = 0xE9, place 41 of LatinC0, an
        // 'e'.
        uint32_t code = length == 4 ? c & 7 : length == 3 ? c & 15 : c & 31;
        // A sequence cut off by the end of the string is refused here, before the loop could read
        // beyond it.
        bool whole = length > 1 && i + length <= n;
        for (int k = 1; whole && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            // A continuation byte must begin with the bits 10; any other ends the loop and spoils
            // the sequence.
            if ((next & 0xC0) != 0x80) whole = false;
            code = code << 6 | (next & 0x3F);
        }
        if (!whole) {
            out += TextStandIn;
            ++i;
            continue;
        }
        i += length;
        if (code >= 0xC0 && code < 0x100)
            appendLetters(out, LatinC0[code - 0xC0]);
        else if (code >= 0x100 && code < 0x180)
            appendLetters(out, Latin100[code - 0x100]);
        else
            out += TextStandIn;
    }
    return out;
}
