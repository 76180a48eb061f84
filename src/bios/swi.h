// The software-interrupt dispatcher and the BIOS functions done by built-in routines.
#pragma once

#include <cstdint>

// comment: the SWI comment field (24 bits in ARM state, 8 in THUMB state).
void swiDispatch(uint32_t comment);
// RegisterRamReset with the given flags.
void swiRegisterRamReset(uint32_t flags);
