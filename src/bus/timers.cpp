// Placeholder timers until the real ones land.
#include "bus/timers.h"

const uint32_t PrescalerTable[4] = {1, 64, 256, 1024};

void timerUpdate() {}
