// The memory surface behind the headless display service, for tests to read.
#pragma once

#include <cstdint>

enum : int { MemoryDisplayWidth = 240, MemoryDisplayHeight = 320 };

extern uint16_t MemoryDisplay[MemoryDisplayHeight][MemoryDisplayWidth];
// Number of displayEndDraw calls so far.
extern int memoryDisplayDraws;
