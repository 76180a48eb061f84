// Window coverage and control bytes; the blend coefficient table.
#include "video/reference/window_effects.h"

#include "video/reference/renderer.h"

namespace videoref {

// Turns the window registers into layer control for the current scanline. Horizontal ranges are
// kept here as spans that buildWindowSpan computes, while the vertical test runs afresh on each
// query against VCOUNT. videoLineLayers and videoLineControl combine both, so they see a changed
// WIN0H or WIN1H only after buildWindowSpan has run for that window.
uint8_t WindowSpan[2][240];
uint8_t WindowSpanCount[2];

const uint8_t BlendCoeffTable[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

void buildWindowSpan(int window) {
    const uint32_t h = videoReg(Shadow::WIN0H + (window & 1));
    const uint32_t x1 = (h >> 8) & 0xFF, x2 = h & 0xFF;
    uint8_t* span = WindowSpan[window & 1];
    uint32_t count = 0;
    for (uint32_t x = 0; x < 240; ++x) {
        // A left edge beyond the right one wraps: 200 and 40 give columns 200 to 239 and 0 to 39,
        // 80 in all. Equal edges give an empty span.
        span[x] = (x1 <= x2) ? (x1 <= x && x < x2) : (x >= x1 || x < x2);
        count += span[x];
    }
    WindowSpanCount[window & 1] = static_cast<uint8_t>(count);
}

bool videoWindowCoversLine(int window) {
    if (!(layerEnable & (0x2000u << window))) return false;
    const uint32_t v = videoReg(Shadow::WIN0V + window);
    const uint32_t top = (v >> 8) & 0xFF, bottom = v & 0xFF, y = videoReg(Shadow::VCOUNT);
    if (top == bottom && top >= 232) return true;
    if (bottom < top) return y >= top || y < bottom;
    return top <= y && y < bottom;
}

uint32_t videoLineLayers() {
    const uint32_t winin = videoReg(Shadow::WININ), winout = videoReg(Shadow::WINOUT);
    // Starts from the outside region and adds each region present without subtracting hidden ones:
    // outside layers stay in even when window 0 spans all 240 columns.
    uint32_t layers = winout;
    if (WindowSpanCount[0] != 0 && videoWindowCoversLine(0)) layers |= winin;
    if (WindowSpanCount[1] != 0 && videoWindowCoversLine(1)) layers |= winin >> 8;
    if (objWindowLineActive) layers |= winout >> 8;
    return layers & 0x1F;
}

int videoLineControl(uint8_t* control) {
    const uint32_t winin = videoReg(Shadow::WININ), winout = videoReg(Shadow::WINOUT);
    const uint8_t outside = winout & 0x3F, objWindow = (winout >> 8) & 0x3F;
    const uint8_t inside0 = winin & 0x3F, inside1 = (winin >> 8) & 0x3F;
    const bool cover0 = WindowSpanCount[0] != 0 && videoWindowCoversLine(0);
    const bool cover1 = WindowSpanCount[1] != 0 && videoWindowCoversLine(1);
    if (!objWindowLineActive) {
        if (cover0 && WindowSpanCount[0] == 240) return inside0;
        if (!cover0 && !cover1) return outside;
        // Window 1 decides the whole line alone only while window 0 is absent, since window 0
        // would overwrite its own columns below.
        if (!cover0 && WindowSpanCount[1] == 240) return inside1;
    }
    for (int x = 0; x < 240; ++x) control[x] = outside;
    if (cover1)
        for (int x = 0; x < 240; ++x)
            if (WindowSpan[1][x]) control[x] = inside1;
    if (cover0)
        for (int x = 0; x < 240; ++x)
            if (WindowSpan[0][x]) control[x] = inside0;
    if (objWindowLineActive) {
        const LayerPixel* objLine = videoLayerLine(LineObjWindow);
        for (int x = 0; x < 240; ++x)
            if (objLine[x] == 1) control[x] = objWindow;
    }
    return -1;
}

}  // namespace videoref
