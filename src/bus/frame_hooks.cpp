// The frame hooks start as routines doing nothing, so the core runs with no display.
#include "bus/frame_hooks.h"

void frameHookNone() {}

void (*frameOutput)() = frameHookNone;
void (*drawStatusLine)() = frameHookNone;
void (*vblankHook)() = frameHookNone;
