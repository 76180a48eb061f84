// The scanline clock: lines, frames, blanking flags, their interrupts and DMA,
// frame skipping, the keypad register and the speed measurement.
#pragma once

#include <cstdint>

void scanlineEvent();

extern uint32_t showFps;
extern uint32_t fpsFrameCount;
extern uint32_t framesDrawn;
extern uint32_t fpsStartTicks;
extern uint32_t measuredFps;
extern uint32_t speedPercent;
