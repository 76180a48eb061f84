// Placeholder scanline clock until the real one lands: keeps time moving.
#include "bus/scanline.h"

#include "cpu/cpu_state.h"

uint32_t showFps;
uint32_t fpsFrameCount;
uint32_t framesDrawn;
uint32_t fpsStartTicks;
uint32_t measuredFps;
uint32_t speedPercent;

void scanlineEvent() { CpuState.lineCycles += 1232; }
