// The system's millisecond tick count (a steady clock) and the local time.
#pragma once

#include <cstdint>

uint32_t platformTickCount();
// Seconds since 1970-01-01 00:00 of the host's local time (its time zone and
// summer time applied), for the cartridge clock.
int64_t platformLocalSeconds();
