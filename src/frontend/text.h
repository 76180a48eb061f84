// The 5 x 7 text of the menus, the status line and the notices: the font and
// the two drawing routines over 16-bit pixel buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum : int { FontFirstChar = 32, FontGlyphs = 96, FontRows = 7, FontColumns = 5 };

// One glyph per character 32 to 127, seven row bytes from the top; bits 4 to
// 0 of a row are its pixels from left to right.
extern const std::array<uint8_t, FontGlyphs * FontRows> Font5x7;

// Draws text with its first glyph's top-left pixel at (x, y) of a buffer of
// rows rows whose row pitch is the display width; returns the x after the
// last character. A character that starts beyond pitch - 12 sends the next
// one nine rows lower, to x + 12 - pitch. Characters outside 32..127 are
// drawn as '#'; set glyph bits take the colour, clear ones leave the buffer.
// Glyph pixels that fall outside the buffer (left or right of a row, above
// its first row or below its last) are not written.
int drawText(int x, int y, const char* text, uint16_t colour, uint16_t* buffer, int rows);
// The same with the given row pitch in pixels.
int drawTextPitched(int x, int y, const char* text, uint16_t colour, uint16_t* buffer, int pitch, int rows);

// The stand-in the font draws for a character it has no letters for (a block).
constexpr char TextStandIn = 127;
// UTF-8 text in the font's characters: each character outside ASCII becomes
// its closest ASCII letters (Latin letters lose their marks, "ß" becomes
// "ss", "Æ" "AE") or, failing that, one TextStandIn; a byte that is no
// UTF-8, and every control character, becomes a TextStandIn too.
std::string textAscii(const std::string& utf8);
