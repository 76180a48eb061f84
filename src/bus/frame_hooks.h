// The frame hooks of the scanline clock: where finished frames and the status
// text go, and a per-frame hook for programs that drive the emulation.
#pragma once

// Called at the start of the vertical blank of every drawn frame; the display
// front end points it at its frame copy. Starts as a routine doing nothing.
extern void (*frameOutput)();
// Called every 60 frames while the speed is shown, after the measurement.
extern void (*drawStatusLine)();
// Called at the start of every vertical blank (drawn or skipped frame), after
// the frame output; a driver that counts frames stops the loop from here.
extern void (*vblankHook)();

void frameHookNone();
