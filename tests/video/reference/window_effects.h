// Windows and colour effects: the horizontal coverage of WIN0 and WIN1, the
// per-line vertical test, the per-column control bytes and the blend operations.
#pragma once

#include <cstdint>

#include "video/reference/layers.h"

namespace videoref {

// Per window, per screen column: 1 inside the horizontal range.
extern uint8_t WindowSpan[2][240];
// Per window: how many columns its span covers (0 to 240).
extern uint8_t WindowSpanCount[2];
// Coefficient of every EVA, EVB and EVY value: 17 to 31 act as 16.
extern const uint8_t BlendCoeffTable[32];

// Whether window 0 or 1 is enabled and covers the current line.
bool videoWindowCoversLine(int window);
// The layers (bits 4..0) that the control of at least one column of this line
// shows; the OBJ window line must be drawn.
uint32_t videoLineLayers();
// The control byte of every column of this line, from the windows and the OBJ
// window buffer: the byte when all 240 columns share it, else -1 after filling
// the 240 bytes of control.
int videoLineControl(uint8_t* control);

// The three 5-bit components of a colour spread to bits 0, 10 and 20, so that
// one multiplication by a coefficient (at most 16) scales all three at once.
constexpr uint32_t SpreadMask = 0x1Fu | (0x1Fu << 10) | (0x1Fu << 20);
inline uint32_t videoSpreadColour(uint32_t c) { return (c & 0x1F) | ((c & 0x3E0) << 5) | ((c & 0x7C00) << 10); }
inline uint32_t videoPackColour(uint32_t s) { return (s & 0x1F) | ((s >> 5) & 0x3E0) | ((s >> 10) & 0x7C00); }
// (c x coefficient) >> 4 for each component on its own.
inline uint32_t videoScaleSpread(uint32_t s, uint32_t coefficient) { return ((s * coefficient) >> 4) & SpreadMask; }

// Each keeps bits 31..16 of its first argument and returns the new colour in
// bits 14..0. The coefficients are register fields, looked up through BlendCoeffTable.
inline LayerPixel blendAlpha(LayerPixel top, LayerPixel second, uint32_t eva, uint32_t evb) {
    if (top & 0x80000000u) return top;
    uint32_t sum = videoScaleSpread(videoSpreadColour(top), BlendCoeffTable[eva & 31]) +
                   videoScaleSpread(videoSpreadColour(second), BlendCoeffTable[evb & 31]);
    const uint32_t over = sum & (SpreadMask + (0x01u | (0x01u << 10) | (0x01u << 20)));  // bit 5 of a component
    sum = (sum | (over - (over >> 5))) & SpreadMask;                                       // at most 31
    return (top & 0xFFFF0000u) | videoPackColour(sum);
}

inline LayerPixel blendBrighten(LayerPixel pixel, uint32_t evy) {
    const uint32_t s = videoSpreadColour(pixel);
    return (pixel & 0xFFFF0000u) | videoPackColour(s + videoScaleSpread(SpreadMask - s, BlendCoeffTable[evy & 31]));
}

inline LayerPixel blendDarken(LayerPixel pixel, uint32_t evy) {
    const uint32_t s = videoSpreadColour(pixel);
    return (pixel & 0xFFFF0000u) | videoPackColour(s - videoScaleSpread(s, BlendCoeffTable[evy & 31]));
}

}  // namespace videoref
