// The system's millisecond tick count (a steady clock).
#pragma once

#include <cstdint>

uint32_t platformTickCount();
