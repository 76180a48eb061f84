// The overlay menu's drawing toolkit: the off-screen back buffer that every
// page draws into, colour blending, rectangles, keyed pictures, buttons and
// the touch-region pictures, and the copy of a finished page to the display.
#pragma once

#include <cstdint>

enum : int {
    BackBufferWidth = 240,
    BackBufferHeight = 324,
    // Pages use rows 28 to 323; a tap at window row y lies on back-buffer row y + 28.
    PageTop = 28,
    PageRows = BackBufferHeight - PageTop,
    // The display row that back-buffer row PageTop is shown on.
    PageDisplayRow = 26,
};

enum : int { ButtonNormal = 0, ButtonDisabled = 1, ButtonPressed = 2 };
enum : int { RegionDimmed = 1, RegionRotated = 4 };

// The menu's colours (RGB565).
enum : uint16_t {
    ColourWhite = 0xFFFF,
    ColourMemory = 0xFA8A,
    ColourCartridge = 0xCE59,
    ColourWarning = 0xF945,
    ColourValue = 0xFD14,
    ColourMarker = 0xF884,
    ColourPanel = 0x208E,
    ColourButton = 0x208A,
    ColourPressed = 0x30D0,
    ColourHighlight = 0x515C,
    ColourPrompt = 0x4284,
    ColourTallPanel = 0x294C,
};

// Row after row, BackBufferWidth pixels a row.
extern uint16_t backBuffer[BackBufferWidth * BackBufferHeight];

// Clears page rows 28 to 323 to black.
void clearPage();
// Copies back-buffer rows 28 to 323 to the display at row 26.
void showPage();

// Per RGB565 field: (pixel * (32 - weight) + colour * weight) / 32, rounded down.
uint16_t blendColour(uint16_t colour, uint16_t pixel, int weight);
// Every pixel of the rectangle of buffer (pitch BackBufferWidth) blended with colour.
void blendRect(int x, int y, int width, int height, uint16_t colour, uint16_t* buffer, int weight);
// Copies a picture stored row after row; source pixels of value 0 leave the buffer as it is.
void drawImageKeyed(int x, int y, int width, int height, const uint16_t* pixels, uint16_t* buffer);
// A 48 x 48 button with a 32 x 32 icon and a label: look ButtonNormal, ButtonDisabled or ButtonPressed.
void drawButton(int x, int y, const uint16_t* icon, uint16_t* buffer, int look, const char* label);
// The picture of a touch region scaled to width x height (nearest neighbour);
// RegionDimmed darkens it, RegionRotated turns it for the vertical layout.
// Pixels that would fall outside the back buffer are not drawn.
void drawRegionPicture(int x, int y, int width, int height, int flags, uint16_t* buffer, int region);
