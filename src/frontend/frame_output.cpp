// The frame copies to the display, the status text and the dim helpers. Every
// copy honours both display pitches and writes only inside the display.
#include "frontend/frame_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "bus/frame_hooks.h"
#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/screen_layout.h"
#include "frontend/text.h"
#include "platform/display.h"
#include "video/renderer.h"

namespace {

enum : int { StatusFirstLine = 161, StatusLines = 8 };

struct Pitches {
    // Signed, so that products with a row or column stay signed in the pointer arithmetic.
    ptrdiff_t x, y;  // in pixels
};

// The pitches in pixels, each rounded to an even number of bytes.
Pitches pixelPitches(const DisplayProperties& d) { return {d.xPitch / 2, d.yPitch / 2}; }

// Gives 160 lines, or 168 while the status text is shown.
int copiedLines() { return showFps ? int(VisibleLines) + StatusLines : int(VisibleLines); }

}  // namespace

void copyFramePortrait() {
    const DisplayProperties d = displayGetProperties();
    const Pitches p = pixelPitches(d);
    uint16_t* base = displayBeginDraw();
    // Without a base pointer nothing is copied, but displayEndDraw is still called to match
    // displayBeginDraw.
    if (base) {
        const int top = ScreenLayout[LayoutH].y[RegionGameScreen];
        const int lines = copiedLines();
        const int width = std::min<int>(FrameWidth, d.width);
        for (int l = 0; l < lines; ++l) {
            const int row = top + l;
            if (row < 0 || row >= d.height) continue;
            uint16_t* dest = base + row * p.y;
            const uint16_t* src = FrameBuffer[l + 1];
            // Neighbouring pixels of a row are adjacent in memory only when the x pitch is 1;
            // otherwise each pixel is stored on its own.
            if (p.x == 1) {
                std::memcpy(dest, src, size_t(width) * 2);
            } else {
                for (int c = 0; c < width; ++c) dest[c * p.x] = src[c];
            }
        }
    }
    displayEndDraw();
}

void copyFrameLandscape() {
    const DisplayProperties d = displayGetProperties();
    const Pitches p = pixelPitches(d);
    uint16_t* base = displayBeginDraw();
    if (base) {
        const int left = ScreenLayout[LayoutV].x[RegionGameScreen];
        const int top = ScreenLayout[LayoutV].y[RegionGameScreen];
        const int lines = copiedLines();
        // Picture column px goes to display row bottom - px; only the rows inside the display.
        const int bottom = d.height - 1 - left;
        const int firstPx = std::max(0, bottom - (d.height - 1));
        const int lastPx = std::min(FrameWidth - 1, bottom);
        for (int l = 0; l < lines; ++l) {
            const int column = top + l;
            if (column < 0 || column >= d.width) continue;
            const uint16_t* src = FrameBuffer[l + 1];
            // Starts at the display row of firstPx and moves up one row for each picture column,
            // so a picture line becomes a display column.
            uint16_t* dest = base + column * p.x + (bottom - firstPx) * p.y;
            for (int px = firstPx; px <= lastPx; ++px, dest -= p.y) *dest = src[px];
        }
    }
    displayEndDraw();
}

void frameOutputSetOrientation(uint32_t turned) { frameOutput = turned ? copyFrameLandscape : copyFramePortrait; }

void frameDrawStatusLine() {
    std::memset(FrameBuffer[StatusFirstLine], 0, sizeof FrameBuffer[0] * StatusLines);
    char text[96];
    std::snprintf(text, sizeof text, "FPS=%u/Speed=%u%%/State:%s/VMode:%u", measuredFps, speedPercent,
                  CpuState.armState ? "ARM" : "THUMB", CpuState.IoShadow[Shadow::DISPCNT] & 7);
    drawTextPitched(0, StatusFirstLine, text, 0xFFFF, &FrameBuffer[0][0], FrameWidth, FrameLines);
}

void copyRectToDisplay(int x, int y, int w, int h, const uint16_t* pixels) {
    const DisplayProperties d = displayGetProperties();
    const Pitches p = pixelPitches(d);
    uint16_t* base = displayBeginDraw();
    if (base && w > 0 && h > 0) {
        // Clips the columns once for all rows. With x -5 and w 20, columns 5 to 19 are copied;
        // with x 230 on a display 240 wide, columns 0 to 9. The source still advances by the full
        // w a row.
        const int firstColumn = std::max(0, -x);
        const int lastColumn = std::min(w, d.width - x);  // one past
        for (int r = 0; r < h; ++r) {
            const int row = y + r;
            if (row < 0 || row >= d.height) continue;
            const uint16_t* src = pixels + static_cast<ptrdiff_t>(r) * w;
            uint16_t* dest = base + row * p.y + (x + firstColumn) * p.x;
            for (int c = firstColumn; c < lastColumn; ++c, dest += p.x) *dest = src[c];
        }
    }
    displayEndDraw();
}

// Green has six bits, so its lowest is dropped to compare it with red and blue, and the grey's
// green is m / 2 against m / 4 for the others. White, 0xFFFF, has m 31 and gives 7, 15, 7, which
// is 0x39E7.
uint16_t dimPixel(uint16_t pixel) {
    const unsigned r = pixel >> 11, g = (pixel >> 6) & 31, b = pixel & 31;
    const unsigned m = std::max({r, g, b});
    return uint16_t((m / 4) << 11 | (m / 2) << 5 | (m / 4));
}

// Each call darkens what is already there, so a second call on the same picture makes it darker
// still.
void dimFrameInPlace() {
    for (int l = 1; l <= VisibleLines; ++l)
        for (uint16_t& pixel : FrameBuffer[l]) pixel = dimPixel(pixel);
}

// Leaves the FrameBuffer as it is. dest needs room for 160 rows of the display's width, of which
// the first FrameWidth pixels are written.
void dimFrameToBuffer(uint16_t* dest) {
    const int pitch = displayGetProperties().width;
    for (int l = 1; l <= VisibleLines; ++l, dest += pitch)
        for (int c = 0; c < FrameWidth; ++c) dest[c] = dimPixel(FrameBuffer[l][c]);
}
