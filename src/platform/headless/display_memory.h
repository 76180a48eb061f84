// The memory surface behind the headless display service, for tests to read.
#pragma once

#include <cstdint>

enum : int { MemoryDisplayWidth = 240, MemoryDisplayHeight = 320 };

// The 76,800 pixels of the surface. Upright, pixel (x, y) is MemoryDisplay[y][x].
extern uint16_t MemoryDisplay[MemoryDisplayHeight][MemoryDisplayWidth];
// Number of displayEndDraw calls so far.
extern int memoryDisplayDraws;
// When set (before a draw), the surface is laid out as a display turned a
// quarter: the same 240 x 320 pixels, stored as 240 rows of 320 with display
// pixel (x, y) at stored row 239 - x, column y (x pitch -640 bytes, y pitch 2).
extern bool memoryDisplayTurned;
// Display pixel (x, y) in either layout.
uint16_t& memoryDisplayPixel(int x, int y);
