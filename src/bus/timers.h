// The four timers: counting, count-up chains, overflow interrupts.
#pragma once

#include <cstdint>

void timerUpdate();

extern const uint32_t PrescalerTable[4];
