// Placeholder dispatcher until the BIOS services land.
#include "bios/swi.h"

void swiDispatch(uint32_t) {}
void swiRegisterRamReset(uint32_t) {}
