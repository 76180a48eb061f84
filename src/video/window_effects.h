// Windows and colour effects: the horizontal coverage of WIN0 and WIN1, the
// per-line vertical test, the per-column control bytes and the blend operations.
#pragma once

#include <cstdint>

#include "video/layers.h"

// Per window, per screen column: 1 inside the horizontal range.
extern uint8_t WindowSpan[2][240];
// Coefficient of every EVA, EVB and EVY value: 17 to 31 act as 16.
extern const uint8_t BlendCoeffTable[32];

// Whether window 0 or 1 is enabled and covers the current line.
bool videoWindowCoversLine(int window);
// Fills the 240 control bytes of this line from the windows and the OBJ window buffer.
void videoBuildControlLine(uint8_t* control);

// Each keeps bits 31..16 of its first argument and returns the new colour in
// bits 14..0. The coefficients are register fields, looked up through BlendCoeffTable.
inline LayerPixel blendAlpha(LayerPixel top, LayerPixel second, uint32_t eva, uint32_t evb) {
    if (top & 0x80000000u) return top;
    const uint32_t a = BlendCoeffTable[eva & 31], b = BlendCoeffTable[evb & 31];
    uint32_t result = top & 0xFFFF0000u;
    for (int shift = 0; shift <= 10; shift += 5) {
        uint32_t c = ((((top >> shift) & 31) * a) >> 4) + ((((second >> shift) & 31) * b) >> 4);
        result |= (c > 31 ? 31 : c) << shift;
    }
    return result;
}

inline LayerPixel blendBrighten(LayerPixel pixel, uint32_t evy) {
    const uint32_t y = BlendCoeffTable[evy & 31];
    uint32_t result = pixel & 0xFFFF0000u;
    for (int shift = 0; shift <= 10; shift += 5) {
        uint32_t c = (pixel >> shift) & 31;
        c += ((31 - c) * y) >> 4;
        result |= (c > 31 ? 31 : c) << shift;
    }
    return result;
}

inline LayerPixel blendDarken(LayerPixel pixel, uint32_t evy) {
    const uint32_t y = BlendCoeffTable[evy & 31];
    uint32_t result = pixel & 0xFFFF0000u;
    for (int shift = 0; shift <= 10; shift += 5) {
        uint32_t c = (pixel >> shift) & 31;
        c -= (c * y) >> 4;
        result |= c << shift;
    }
    return result;
}
