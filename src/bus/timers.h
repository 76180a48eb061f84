// The four timers: counting at slice ends, count-up chains, overflow
// interrupts, the direct-sound pacing, and the control register.
#pragma once

#include <cstdint>

// Advances the running timers by the cycles of the slice that just ended (sliceCycles).
void timerUpdate();
// The TMnCNT_H write.
void timerControlWrite(int timer, uint32_t value);

extern const uint32_t PrescalerTable[4];
// Cycles of past slices that did not fill a whole prescaler period; they
// count towards the next tick so that slow prescalers advance at their rate.
extern uint32_t timerRemainder[4];
