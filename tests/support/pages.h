// Test helpers for the overlay menu's pages: a prepared back buffer and
// settings at their start values, and checks of what a page drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The display and back buffer ready, every setting the pages touch at its
// start value, RunState page and menuReturnState returnState.
void testPagesStart(uint32_t page, uint32_t returnState);
// Pixels of the colour in the back-buffer rectangle.
int testColourCount(int x, int y, int w, int h, uint16_t colour);
// True when the back buffer shows text at (x, y) in colour and nothing more of
// that colour in the cell after it: the pixels of that colour in the text's
// cells match exactly what drawText draws for it.
bool testTextAt(int x, int y, const std::string& text, uint16_t colour);
uint16_t testPixel(int x, int y);
std::vector<uint16_t> testBackBufferCopy();
