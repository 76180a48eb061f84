/*
 * Pages are composed in backBuffer and reach the display in one copy by showPage, so half-drawn
 * pages stay unseen. Buttons are built from the blending and keyed-picture functions, and each
 * layer works on the pixels already there, which makes the drawing order matter. Rectangles and
 * keyed pictures are written without clipping, so callers must keep them inside the buffer;
 * drawRegionPicture tests each pixel itself.
 */
#include "frontend/menu_toolkit.h"

#include <cstring>

#include "frontend/frame_output.h"
#include "frontend/menu_art.h"
#include "frontend/text.h"

uint16_t backBuffer[BackBufferWidth * BackBufferHeight];

void clearPage() { std::memset(backBuffer + PageTop * BackBufferWidth, 0, PageRows * BackBufferWidth * sizeof(uint16_t)); }

void showPage() { copyRectToDisplay(0, PageDisplayRow, BackBufferWidth, PageRows, backBuffer + PageTop * BackBufferWidth); }

uint16_t blendColour(uint16_t colour, uint16_t pixel, int weight) {
    // weight must be 0 to 32. The two weights then add up to 32, so no field can overflow into its
    // neighbour. ColourButton (0x208A) at 24 over white gives red 10, green 18 and blue 15, or
    // 0x524F.
    const uint32_t w = static_cast<uint32_t>(weight), v = 32 - w;
    const uint32_t red = ((pixel >> 11) * v + (colour >> 11) * w) / 32;
    const uint32_t green = (((pixel >> 5) & 63) * v + ((colour >> 5) & 63) * w) / 32;
    const uint32_t blue = ((pixel & 31) * v + (colour & 31) * w) / 32;
    return static_cast<uint16_t>(red << 11 | green << 5 | blue);
}

void blendRect(int x, int y, int width, int height, uint16_t colour, uint16_t* buffer, int weight) {
    for (int row = y; row < y + height; ++row) {
        uint16_t* p = buffer + row * BackBufferWidth + x;
        for (int i = 0; i < width; ++i) p[i] = blendColour(colour, p[i], weight);
    }
}

void drawImageKeyed(int x, int y, int width, int height, const uint16_t* pixels, uint16_t* buffer) {
    for (int row = 0; row < height; ++row) {
        uint16_t* p = buffer + (y + row) * BackBufferWidth + x;
        for (int i = 0; i < width; ++i, ++pixels)
            if (*pixels) p[i] = *pixels;
    }
}

void drawButton(int x, int y, const uint16_t* icon, uint16_t* buffer, int look, const char* label) {
    if (look == ButtonNormal) blendRect(x, y, 48, 48, ColourButton, buffer, 24);
    if (look == ButtonPressed) blendRect(x, y, 48, 48, ColourPressed, buffer, 32);
    drawImageKeyed(x + 8, y + 8, MenuIconSize, MenuIconSize, icon, buffer);
    // The label overlaps the last rows of the icon, so it is drawn after it.
    drawTextPitched(x + 4, y + 36, label, ColourWhite, buffer, BackBufferWidth, BackBufferHeight);
    // Blended last, so that the icon and label are dimmed along with the background.
    if (look == ButtonDisabled) blendRect(x, y, 48, 48, ColourButton, buffer, 24);
}

void drawRegionPicture(int x, int y, int width, int height, int flags, uint16_t* buffer, int region) {
    // Besides guarding the picture table, this keeps zero sizes out of the divisions below.
    if (region < 0 || region >= RegionPictureCount || height <= 0 || width <= 0) return;
    const uint16_t* picture = RegionPictures[region];
    // The source steps are accumulated in single precision, as the editor pages expect.
    const float rowStep = static_cast<float>(RegionPictureSize) / static_cast<float>(height);
    // A width of 48 gives a step of 0.5, showing each source column twice; a width of 12 gives 2
    // and skips every other one.
    const float columnStep = static_cast<float>(RegionPictureSize) / static_cast<float>(width);
    float sourceRow = 0;
    for (int j = 0; j < height; ++j, sourceRow += rowStep) {
        const int sr = static_cast<int>(sourceRow);
        float sourceColumn = 0;
        for (int k = 0; k < width; ++k, sourceColumn += columnStep) {
            const int sc = static_cast<int>(sourceColumn);
            // Rounding in the accumulated steps could reach 24, one past the last source row or
            // column.
            if (sr >= RegionPictureSize || sc >= RegionPictureSize) continue;
            uint16_t pixel = picture[sr * RegionPictureSize + sc];
            if (flags & RegionDimmed) pixel = blendColour(ColourButton, pixel, 24);
            // Rotated, the picture's rows run up the screen.
            const int column = (flags & RegionRotated) ? y + j : x + k;
            // Rotated, x counts up from row 319 and y becomes the column: x = 10, y = 20 starts at
            // column 20, row 309, and the next k goes to row 308.
            const int row = (flags & RegionRotated) ? 319 - x - k : y + j;
            if (column < 0 || column >= BackBufferWidth || row < 0 || row >= BackBufferHeight) continue;
            buffer[row * BackBufferWidth + column] = pixel;
        }
    }
}
