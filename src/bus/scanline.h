// The scanline clock: lines, frames, blanking flags, their interrupts and DMA,
// frame skipping, the keypad register and the speed measurement.
#pragma once

#include <cstdint>

// One scanline event (start of a horizontal blank, or end of a line); called
// by the slice end when lineCycles has run out.
void scanlineEvent();

// The visible lines (VisibleLines) are the renderer's.
enum : int32_t { LineDrawCycles = 960, LineBlankCycles = 272, FrameLineCount = 228 };

// Set once leaving forced blank has restarted the current line's drawing
// period; a line restarts at most once, so a program that sets and clears
// forced blank in a loop cannot hold the line clock still. Cleared whenever
// VCOUNT changes.
extern uint32_t lineRestarted;

extern uint32_t showFps;
extern uint32_t fpsFrameCount;
extern uint32_t framesDrawn;
extern uint32_t fpsStartTicks;
extern uint32_t measuredFps;
extern uint32_t speedPercent;
