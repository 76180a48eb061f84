// The software-interrupt dispatcher and the BIOS system functions (SoftReset,
// RegisterRamReset, Halt, Stop). Every SWI of the CPU core comes here: the
// function is done directly, run as emulated code of the built-in BIOS
// through the software-interrupt exception, or ignored.
#pragma once

#include <cstdint>

// comment: the SWI comment field (24 bits in ARM state, 8 in THUMB state).
// The function number is the comment itself up to 0xFFFF, else its bits 23..16.
void swiDispatch(uint32_t comment);
// RegisterRamReset with the given flags (also part of the machine reset).
void swiRegisterRamReset(uint32_t flags);
